#!/usr/bin/env bash
# What names each library build in the cache (packaging/third-party): the real build scripts, run
# in a copy of their folders with the compilers, dpkg-query, the package installer and the source
# fetch replaced by stand-ins, are stopped at their first build step and the key read off their
# "building into" line. Each input changed alone must change the key: every source version, the
# compiler's version text, the installed version of every package the build names (each package
# of its lists among them) and every file of its recipe. The same inputs must give the same key,
# and so must the packages installed for a second and third architecture beside them.
set -euo pipefail
# shellcheck source=tests/scripts/script_test.bash
source "$(dirname "${BASH_SOURCE[0]}")/script_test.bash"

mkdir -p "$scratch/bin"
native=$(dpkg --print-architecture)
export DOVRANE_CACHE=$scratch/cache STAND_IN_NATIVE=$native STAND_IN_COMPILER_VERSION=1.0
export STAND_IN_DEPENDS="binaryen, clang-19, lld-19, llvm-19 | llvm-19-tools, node-acorn, nodejs (>= 12), python3:any"

stand_in() {  # path, body
    printf '#!/bin/bash\n%s\n' "$2" >"$1"
    chmod +x "$1"
}
for compiler in gcc aarch64-linux-gnu-gcc arm-linux-gnueabihf-gcc x86_64-w64-mingw32-g++-posix emcc; do
    stand_in "$scratch/bin/$compiler" 'echo "$(basename "$0") (stand-in) $STAND_IN_COMPILER_VERSION"; echo "more text"'
done
# The first build step fails: the key is known by then and nothing is built.
stand_in "$scratch/bin/cmake" 'exit 1'
# dpkg-query -W -f=FORMAT NAME[:ARCH]...: as the real one, one line of FORMAT for each architecture
# a package is installed for. The packages in $STAND_IN_DPKG ("NAME ARCH VERSION" lines) are
# installed as listed there; any other is installed at 1.0-1, for ARCH or this machine's own,
# and depends on what $STAND_IN_DEPENDS says (as emscripten's package names what it drives).
stand_in "$scratch/bin/dpkg-query" '[[ $1 == -W && $2 == -f=* ]] || { echo "dpkg-query stand-in: $*" >&2; exit 2; }
format=${2#-f=}
shift 2
status=0
for package_name in "$@"; do
    echo "$package_name" >>"$STAND_IN_QUERIED"
    name=${package_name%%:*} arch=
    [[ $package_name == *:* ]] && arch=${package_name#*:}
    rows=
    while read -r row_name row_rest; do
        [[ $row_name != "$name" ]] || rows+="$row_name $row_rest"$'\''\n'\''
    done <"$STAND_IN_DPKG"
    [[ -n $rows ]] || rows="$name ${arch:-$STAND_IN_NATIVE} 1.0-1"
    found=
    while read -r _ row_arch version; do
        [[ -n $row_arch ]] || continue
        [[ -z $arch || $arch == "$row_arch" ]] || continue
        line=${format//\$\{Version\}/$version}
        line=${line//\$\{Architecture\}/$row_arch}
        line=${line//\$\{binary:Package\}/$name:$row_arch}
        line=${line//\$\{Depends\}/$STAND_IN_DEPENDS}
        printf "%b" "$line"
        found=1
    done <<<"$rows"
    [[ -n $found ]] || { echo "dpkg-query: no packages found matching $package_name" >&2; status=1; }
done
exit $status'

# A copy of the build scripts' folders, with the package installer and the source fetch replaced.
copy_tree() {
    mkdir -p "$tree/packaging" "$tree/scripts" "$tree/cmake"
    cp -r "$root/packaging/third-party" "$tree/packaging/"
    cp -r "$root/scripts/packages" "$tree/scripts/"
    cp -r "$root/cmake/toolchains" "$tree/cmake/"
    stand_in "$tree/scripts/install-deps" 'exit 0'
    stand_in "$tree/packaging/third-party/fetch-sources" 'cat "$STAND_IN_SOURCES"'
}

sources_at() {  # libsdl2 version, libsdl2-ttf version, freetype version
    printf 'libsdl2 %s %s\nlibsdl2-ttf %s %s\nfreetype %s %s\n' \
        "$1" "$scratch/src/sdl2" "$2" "$scratch/src/ttf" "$3" "$scratch/src/freetype" >"$STAND_IN_SOURCES"
}
base_sources() { sources_at 2.26.5+dfsg-1 2.20.1+dfsg-2 2.12.1+dfsg-5; }

# The key TARGET (a build script and its arguments) opens its build under, or "" (and why, on
# standard error) when it opened none.
key_of() {
    local script=$1 said
    shift
    said=$(PATH="$scratch/bin:$PATH" CC="$scratch/bin/gcc" "$tree/packaging/third-party/$script" "$@" 2>&1 >/dev/null) || true
    if ! grep -q ": building into " <<<"$said"; then
        echo "$script $*: opened no build:" >&2
        echo "$said" >&2
        return 0
    fi
    sed -n 's|^.*: building into ||p' <<<"$said" | head -n 1
}

# Every package the list names, as a build keyed on it must ask for it.
packages_of() {
    sed -E 's/#.*//' "$tree/scripts/packages/$1.list" | awk 'NF { print $1 }'
}

# Target: the build script and its arguments | the recipe files (in the tree) | the package lists
# whose every package the key must cover | whether it builds the fetched sources | the packages
# besides those that the key must cover.
targets=(
    "build-linux|packaging/third-party/build-linux packaging/third-party/lib.sh scripts/packages/portable.list|portable|yes"
    "build-linux --arch arm64|packaging/third-party/build-linux packaging/third-party/lib.sh cmake/toolchains/arm64.cmake cmake/toolchains/debian-cross.cmake scripts/packages/cross-arm64.list scripts/packages/portable-arm64.list|cross-arm64 portable-arm64|yes"
    "build-linux --arch armhf|packaging/third-party/build-linux packaging/third-party/lib.sh cmake/toolchains/armhf.cmake cmake/toolchains/debian-cross.cmake scripts/packages/cross-armhf.list scripts/packages/portable-armhf.list|cross-armhf portable-armhf|yes"
    "build-windows-libs|packaging/third-party/build-windows-libs packaging/third-party/lib.sh cmake/toolchains/mingw-w64-x86_64.cmake scripts/packages/windows.list|windows|yes"
    "build-windows-libs --googletest|packaging/third-party/build-windows-libs packaging/third-party/lib.sh cmake/toolchains/mingw-w64-x86_64.cmake scripts/packages/windows.list|windows|no"
    "build-web-libs|packaging/third-party/build-web-libs packaging/third-party/lib.sh||yes|emscripten binaryen clang-19 lld-19 llvm-19 llvm-19-tools node-acorn nodejs python3"
)
# Checks one target in a folder of its own (its own copy of the tree, whose files it changes),
# so that the targets run side by side. Says on standard output how many changes it checked.
check_target() {
    local target recipe lists builds_sources also command base asked key package_name name arch other file list package
    IFS='|' read -r target recipe lists builds_sources also <<<"$1"
    read -ra command <<<"$target"
    local folder=$2 checked=0
    tree=$folder/tree
    copy_tree
    export STAND_IN_QUERIED=$folder/queried STAND_IN_DPKG=$folder/installed STAND_IN_SOURCES=$folder/sources
    base_sources
    : >"$STAND_IN_DPKG"
    : >"$STAND_IN_QUERIED"
    base=$(key_of "${command[@]}")
    if [[ -z $base ]]; then
        fail "$target: no key"
        echo 0
        return
    fi
    sort -u "$STAND_IN_QUERIED" >"$folder/asked"
    mapfile -t asked <"$folder/asked"
    [[ $(key_of "${command[@]}") == "$base" ]] || fail "$target: the same inputs gave another key"

    expect_change() {  # what was changed
        key=$(key_of "${command[@]}")
        if [[ -z $key || $key == "$base" ]]; then
            fail "$target: with $1 changed the key is \"${key:-none}\", not another than \"$base\""
        fi
        checked=$((checked + 1))
    }

    if [[ $builds_sources == yes ]]; then
        sources_at 2.26.6+dfsg-1 2.20.1+dfsg-2 2.12.1+dfsg-5 && expect_change "SDL2's source version"
        sources_at 2.26.5+dfsg-1 2.20.1+dfsg-3 2.12.1+dfsg-5 && expect_change "SDL2_ttf's source version"
        sources_at 2.26.5+dfsg-1 2.20.1+dfsg-2 2.12.1+dfsg-5+b1 && expect_change "FreeType's source version"
        base_sources
    fi

    STAND_IN_COMPILER_VERSION=1.1 expect_change "the compiler's version"

    for file in $recipe; do
        cp "$tree/$file" "$folder/saved"
        echo "# one line more" >>"$tree/$file"
        expect_change "$file"
        cp "$folder/saved" "$tree/$file"
    done

    for list in $lists; do
        while read -r package; do
            grep -qxF -- "$package" "$folder/asked" ||
                fail "$target: the key leaves $package (in $list.list) out"
        done < <(packages_of "$list")
    done
    for package in $also; do
        grep -qxF -- "$package" "$folder/asked" || fail "$target: the key leaves $package out"
    done
    [[ ${#asked[@]} -gt 0 ]] || fail "$target: the key names no installed package"
    for package_name in "${asked[@]}"; do
        name=${package_name%%:*} arch=${native}
        [[ $package_name == *:* ]] && arch=${package_name#*:}
        echo "$name $arch 1.0-2" >"$STAND_IN_DPKG"
        expect_change "the installed version of $package_name"
    done

    # Every package installed also for the architectures besides its own, at other versions.
    : >"$STAND_IN_DPKG"
    for package_name in "${asked[@]}"; do
        name=${package_name%%:*} arch=${native}
        [[ $package_name == *:* ]] && arch=${package_name#*:}
        echo "$name $arch 1.0-1" >>"$STAND_IN_DPKG"
        for other in amd64 arm64 armhf; do
            [[ $other == "$arch" ]] || echo "$name $other 3.0-1" >>"$STAND_IN_DPKG"
        done
    done
    key=$(key_of "${command[@]}")
    [[ $key == "$base" ]] ||
        fail "$target: with the packages installed for other architectures too, the key \"$base\" became \"$key\""
    echo $((checked + 1))
}

pids=()
for index in "${!targets[@]}"; do
    if [[ "${targets[index]}" == *--googletest\|* && ! -f /usr/src/googletest/CMakeLists.txt ]]; then
        continue  # the script itself refuses to build without Debian's googletest
    fi
    mkdir -p "$scratch/$index"
    (
        failures=0
        check_target "${targets[index]}" "$scratch/$index" >"$scratch/$index/checked"
        exit "$failures"
    ) 2>"$scratch/$index/said" &
    pids+=("$!")
done
checked=0
for pid in "${pids[@]}"; do
    wait "$pid" || failures=$((failures + 1))
done
for index in "${!targets[@]}"; do
    [[ -f "$scratch/$index/said" ]] || continue
    cat "$scratch/$index/said" >&2
    checked=$((checked + $(cat "$scratch/$index/checked" 2>/dev/null || echo 0)))
done

if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "library keys: $checked changes checked over ${#pids[@]} builds"
