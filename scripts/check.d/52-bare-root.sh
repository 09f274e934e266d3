#!/usr/bin/env bash
# The portable tarball on a bare Debian 12: a minimal root made by debootstrap with the X11 client
# libraries that every desktop has and none of SDL2, SDL2_ttf, FreeType or HarfBuzz (bare-root.bash).
# The tarball's check (tests/package, BareDebianRoot) unpacks it there and plays it in a chroot,
# started from /, on a private X server whose socket it mounts into the root. The root is made once
# per machine and kept as a tar in the build cache, keyed by suite and package list; each run
# unpacks a fresh copy and removes it again.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=packaging/third-party/cache.sh
source "$root/packaging/third-party/cache.sh"
packaged_build=$root/build-pkg-check
checks_build=$root/build  # the test build that ./scripts/test has just made

"$root/scripts/install-deps" build test package portable bare-root
# debootstrap, chroot and mounts take root: through sudo when not root.
# shellcheck source=scripts/check.d/as-root.bash
source "$root/scripts/check.d/as-root.bash"
require_root 52-bare-root "making and entering the Debian root"

# shellcheck source=scripts/check.d/bare-root.bash
source "$root/scripts/check.d/bare-root.bash"
root_tar=$(bare_root_tar 52-bare-root "$(dpkg --print-architecture)")
trap 'bare_root_cleanup 52-bare-root' EXIT

# The packages as the package stage builds them (again, if it has run: then there is little to do),
# and the checks from the test build.
"$root/packaging/build-packages" "$packaged_build" >/dev/null
tarball=$(ls "$packaged_build"/dovrane-*.tar.gz)
cmake -S "$root" -B "$checks_build" -G Ninja -DDOVRANE_BUILD_TESTS=ON >/dev/null
cmake --build "$checks_build" --target package_e2e >/dev/null

bare_root_check 52-bare-root "$root_tar" "$tarball" "$checks_build/tests/package/package_e2e"
