# Where the library builds keep what outlives a build tree: fetched sources and built libraries,
# outside the repository so that every clone on a machine shares them. Sourced, not run.
# shellcheck shell=bash

# DOVRANE_CACHE wins; otherwise the user's cache folder.
dovrane_cache_root() {
    echo "${DOVRANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dovrane}"
}

# A folder name for one build of the libraries: the target, every source version, and a digest
# of the compiler's own version text and of the build script itself (the recipe, with whatever
# else decides the build: package lists, installed versions), so a new toolchain or a changed
# recipe builds afresh instead of reusing stale files.
# Usage: dovrane_library_key TARGET COMPILER SCRIPT SOURCE-LINES
dovrane_library_key() {
    local target=$1 compiler=$2 script=$3 sources=$4
    local digest
    digest=$( { "$compiler" --version 2>&1 | head -n 1; cat "$script"; echo "$sources"; } | sha256sum | cut -c1-16)
    echo "$target-$(awk '{ printf "%s%s-%s", sep, $1, $2; sep = "_" }' <<<"$sources")-$digest"
}

# The installed version of each Debian package named, one "NAME VERSION" line each ("NAME none"
# for one not installed): the headers and tools a build finds decide what it builds. A name
# without an architecture means this machine's own (or "all"): dpkg lists a package once for each
# architecture it is installed for, and the ARM packages installed beside the native ones must
# not change the native build's key.
dovrane_package_versions() {
    local name version wanted native
    native=$(dpkg --print-architecture)
    for name in "$@"; do
        wanted=$native
        [[ $name == *:* ]] && wanted=${name##*:}
        version=$(dpkg-query -W -f='${Architecture} ${Version}\n' "$name" 2>/dev/null |
            awk -v wanted="$wanted" '$1 == wanted || $1 == "all" { print $2; exit }') || true
        echo "$name ${version:-none}"
    done
}

# The package names in a scripts/packages list.
dovrane_list_packages() {
    sed -E 's/#.*//' "$1" | awk 'NF { print $1 }'
}

