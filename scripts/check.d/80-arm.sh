#!/usr/bin/env bash
# The game on ARM, for arm64 and armhf side by side, on this amd64 machine: installs the ARM
# cross-compilers and libraries (the first stage to need them), cross-builds the game and its
# whole test suite (cmake/toolchains/), runs the CTest suite under user-mode emulation
# (qemu-user), builds the packages, checks each .deb's architecture, dependencies and lintian's
# verdict, and plays the unpacked tarball's game under emulation on a private X server with the
# packages' own end-to-end check (tests/package), built for this machine: the window, the status
# line and a clean end on a close request. Each tarball must carry its own libraries and ask the
# system for glibc alone, so it plays, the same way, in a chroot of a bare Debian root (this machine's release) of its
# own architecture (bare-root.bash), where none of this machine's cross-installed ARM libraries
# can be found. What each architecture does is shown as it happens, each line marked with the
# architecture.
#
# The tests' own child processes (the game started by the end-to-end tests) are ARM programs too,
# so the stage registers binfmt_misc handlers that run ARM programs under qemu for the time of
# the run, and removes them afterwards, together with the binfmt_misc mount if it made that:
# whatever handlers were there before stay as they were. Nothing here runs on ARM hardware.
# Runs: beside the other stages (./scripts/test), since it mostly waits on the emulator.
set -euo pipefail
# shellcheck source=scripts/check.d/stage.bash
source "$(dirname "${BASH_SOURCE[0]}")/stage.bash"
arches=(arm64 armhf)

if [[ $(dpkg --print-architecture) != amd64 ]]; then
    echo "80-arm: the ARM cross-builds are set up for amd64 machines; skipped on $(dpkg --print-architecture)"
    exit 0
fi
stage_needs build test e2e "${arches[@]/#/cross-}" "${arches[@]/#/portable-}" arm-tests package \
    package-check bare-root

# Registering binfmt_misc handlers and mounting its file system take root.
stage_needs_root "registering the emulator"
# shellcheck source=packaging/third-party/cache.sh
source "$root/packaging/third-party/cache.sh"
# shellcheck source=scripts/check.d/bare-root.bash
source "$root/scripts/check.d/bare-root.bash"

stage_test_build package_e2e

logs=$(mktemp -d "${TMPDIR:-/tmp}/dovrane-arm.XXXXXX")
binfmt=/proc/sys/fs/binfmt_misc
mounted_binfmt=no
handlers=()
# The handlers registered and their settings, or that there is no binfmt_misc mount.
binfmt_state() {
    if ! mountpoint -q "$binfmt"; then
        echo "binfmt_misc not mounted"
        return
    fi
    local entry
    for entry in "$binfmt"/*; do
        if [[ "$(basename "$entry")" != register ]]; then
            echo "== $entry"
            cat "$entry"
        fi
    done
}
restore_machine() {
    local status=$? handler
    for handler in "${handlers[@]}"; do
        if [[ -e "$binfmt/$handler" ]]; then
            echo -1 | "${as_root[@]}" tee "$binfmt/$handler" >/dev/null
        fi
    done
    if [[ $mounted_binfmt == yes ]]; then
        "${as_root[@]}" umount "$binfmt"
    fi
    rm -rf "$logs"
    if [[ -n "$found_state" && "$(binfmt_state)" != "$found_state" ]]; then
        echo "80-arm: binfmt_misc is not as it was before the run; it was:" >&2
        echo "$found_state" >&2
        status=1
    fi
    exit "$status"
}

found_state=
trap restore_machine EXIT

# Handlers of this run's own, by name; the kernel tries the newest first. ELF headers of
# little-endian 32-bit ARM (machine 0x28) and 64-bit ARM (0xb7) executables and shared objects
# (type 2 or 3). "F" opens the emulator now, so it serves wherever the program starts, in a
# chroot too; there nothing of this machine's can be loaded, so the emulator is the static one.
register() {
    local name=$1 class=$2 machine=$3 emulator
    emulator=$(command -v "$4")
    local magic="\\x7fELF\\x$class\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x$machine\\x00"
    local mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf ':%s:M::%s:%s:%s:F\n' "$name" "$magic" "$mask" "$emulator" | "${as_root[@]}" tee "$binfmt/register" >/dev/null
    handlers+=("$name")
}

# One run at a time on a machine holds the handlers, so that each leaves binfmt_misc as it found
# it. The lock is taken only for the emulated part, once both architectures are built, and held
# to the end of the script, the clean-up included: a run that waits for another builds meanwhile.
take_the_emulator() {
    stage_lock arm-emulation 1800
    found_state=$(binfmt_state)
    if ! mountpoint -q "$binfmt"; then
        "${as_root[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
        mounted_binfmt=yes
    fi
    register "dovrane-qemu-aarch64-$$" 02 b7 qemu-aarch64-static
    register "dovrane-qemu-arm-$$" 01 28 qemu-arm-static
}

# Emulated programs run several times slower; the end-to-end waits stretch to match.
export DOVRANE_E2E_TIMEOUT_SCALE="${DOVRANE_E2E_TIMEOUT_SCALE:-4}"
jobs=$(( ($(nproc) + ${#arches[@]} - 1) / ${#arches[@]} ))

expect_field() {
    local deb=$1 field=$2 pattern=$3 value
    value=$(dpkg-deb -f "$deb" "$field")
    if ! grep -qE "$pattern" <<<"$value"; then
        echo "$(basename "$deb"): $field is \"$value\", which does not match \"$pattern\"" >&2
        return 1
    fi
}

expect_machine() {
    local program=$1 pattern=$2 kind
    kind=$(file -b "$program")
    if ! grep -qE "$pattern" <<<"$kind"; then
        echo "$program is \"$kind\", not \"$pattern\"" >&2
        return 1
    fi
}

# The cross-build, the packages and what can be checked of them without running them, and the
# bare root, made now if the cache has none: nothing here needs the emulator's handlers (a configure
# step that runs a program runs it through the emulator by name).
build_arch() {
    local arch=$1 machine
    case $arch in
        arm64) machine='ELF 64-bit LSB .*ARM aarch64' ;;
        armhf) machine='ELF 32-bit LSB .*ARM, EABI5' ;;
    esac
    local build_dir=$root/build-$arch packaged_build=$root/build-pkg-$arch

    step "$arch: cross-build with the tests, in $(basename "$build_dir")/" \
        "$root/scripts/build" --preset "$arch"
    expect_machine "$build_dir/dovrane" "$machine"

    step "$arch: packages, in $(basename "$packaged_build")/" \
        "$root/packaging/build-packages" --arch "$arch" "$packaged_build"
    local deb tarball
    deb=$(ls "$packaged_build"/dovrane_*_"$arch".deb)
    tarball=$(ls "$packaged_build"/dovrane-*-linux-*.tar.gz)
    expect_field "$deb" Architecture "^$arch\$"
    # Read off this program's own libraries, with their least versions.
    for library in libc6 libsdl2-2.0-0 libsdl2-ttf-2.0-0; do
        expect_field "$deb" Depends "(^|, )$library \\(>= [^)]+\\)(,|\$)"
    done
    local unpacked=$logs/$arch-unpacked
    mkdir -p "$unpacked/deb" "$unpacked/tarball"
    dpkg-deb -x "$deb" "$unpacked/deb"
    tar -xzf "$tarball" -C "$unpacked/tarball"
    expect_machine "$unpacked/deb/usr/games/dovrane" "$machine"
    expect_machine "$unpacked"/tarball/*/games/dovrane "$machine"
    stage_lintian "$deb"
    bare_root_tar 80-arm "$arch" >/dev/null
}

# The CTest suite, the tarball's game and the tarball on its bare root, under emulation.
emulate_arch() {
    local arch=$1 tarball root_tar
    echo "-- $arch: the CTest suite under emulation"
    (cd "$root/build-$arch" && ctest --output-on-failure --no-tests=error -j"$jobs")

    tarball=$(ls "$root/build-pkg-$arch"/dovrane-*-linux-*.tar.gz)
    echo "-- $arch: the tarball's game under emulation, and what it asks of the system"
    DOVRANE_PACKAGE_TARBALL="$tarball" "$checks_build/tests/package/package_e2e" --gtest_brief=1 \
        --gtest_filter='PackageChecks.TheUnpackedTarball*:PackageChecks.TheTarballAsks*:PackageChecks.TheTarballsNote*:PackageChecks.TheCarried*:MenuScript.*' \
        </dev/null

    echo "-- $arch: the tarball on a bare Debian root"
    root_tar=$(bare_root_tar 80-arm "$arch")
    bare_root_check 80-arm "$root_tar" "$tarball" "$checks_build/tests/package/package_e2e"
}

# Runs PART for both architectures at once, their lines shown as they come, each marked with its
# architecture; fails if either fails.
# Usage: both_arches PART
both_arches() {
    local part=$1 pids=() i status=0
    for arch in "${arches[@]}"; do
        (
            trap 'bare_root_cleanup 80-arm' EXIT
            start=$SECONDS
            "$part" "$arch"
            echo "-- $arch: $part done in $((SECONDS - start)) s"
        ) 2>&1 | sed -u "s/^/[$arch] /" &
        pids+=($!)
    done
    for i in "${!arches[@]}"; do
        wait "${pids[$i]}" || { status=1; echo "80-arm: ${arches[$i]} failed" >&2; }
    done
    return "$status"
}

both_arches build_arch
take_the_emulator
both_arches emulate_arch
