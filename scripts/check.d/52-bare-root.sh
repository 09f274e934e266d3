#!/usr/bin/env bash
# The portable tarball on a bare Debian of this machine's own release: a minimal root made by
# debootstrap with the X11 client libraries that every desktop has and none of SDL2, SDL2_ttf,
# FreeType or HarfBuzz (bare-root.bash).
# The tarball's check (tests/package, BareDebianRoot) unpacks it there and plays it in a chroot,
# started from /, on a private X server whose socket it mounts into the root. The root is made once
# per machine and kept as a tar in the build cache, keyed by suite and package list; each run
# unpacks a fresh copy and removes it again.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
# shellcheck source=packaging/third-party/cache.sh
source "$root/packaging/third-party/cache.sh"
# The package command's own folder, which the release then finds built.
packaged_build=$root/build-pkg

stage_needs build test package portable bare-root
# debootstrap, chroot and mounts take root.
stage_needs_root "making and entering the Debian root"

# shellcheck source=scripts/check.d/bare-root.bash
source "$root/scripts/check.d/bare-root.bash"
root_tar=$(bare_root_tar 52-bare-root "$(dpkg --print-architecture)")
trap 'bare_root_cleanup 52-bare-root' EXIT

# The packages as the package stage builds them (again, if it has run: then there is little to do),
# and the checks from the test build.
step "the packages, in $(basename "$packaged_build")/" "$root/packaging/build-packages" "$packaged_build"
tarball=$(ls "$packaged_build"/dovrane-*.tar.gz)
stage_test_build package_e2e

bare_root_check 52-bare-root "$root_tar" "$tarball" "$checks_build/tests/package/package_e2e"
