# Shell pieces the library builds share: their opening (the sources, and the cache prefix for the
# build's key), a quiet build step, one CMake project built and installed into a prefix, FreeType
# cut down to TrueType, the licences and a prefix that appears in the cache only once it is
# complete. Sourced, after cache.sh, not run.
# shellcheck shell=bash

dovrane_third_party=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dovrane_jobs=${DOVRANE_JOBS:-6}
# shellcheck source=scripts/progress.bash
source "$dovrane_third_party/../../scripts/progress.bash"

# The Debian sources of the libraries, fetched and unpacked (fetch-sources): sets sources to its
# "NAME DEBIAN-VERSION DIRECTORY" lines.
dovrane_fetch_sources() {
    sources=$("$dovrane_third_party/fetch-sources")
}

# The folder that NAME's source is unpacked in.
source_dir() {
    awk -v name="$1" '$1 == name { print $3 }' <<<"${sources:?}"
}

# Opens one build of the libraries. Its prefix in the cache is named by its key: TARGET, the
# version text of COMPILER, the SOURCE-LINES, the contents of each FILE (the recipe) and the
# installed version of each Debian PACKAGE it builds with. A prefix that is complete already is
# printed and the build ends there. Otherwise sets prefix, work (a temporary folder beside it,
# removed when the build ends), staged (the prefix being built, in work) and dovrane_log (the
# log that quiet steps write to, in work).
# Usage: dovrane_open_library_build TARGET COMPILER SOURCE-LINES FILE... [-- PACKAGE...]
dovrane_open_library_build() {
    local target=$1 compiler=$2 key_sources=$3
    shift 3
    local files=()
    while [[ $# -gt 0 && $1 != -- ]]; do
        files+=("$1")
        shift
    done
    [[ $# -eq 0 ]] || shift
    local libs_root
    libs_root=$(dovrane_cache_root)/libs
    prefix=$libs_root/$(dovrane_library_key "$target" "$compiler" \
        <(cat "${files[@]}"; dovrane_package_versions "$@") "$key_sources")
    if [[ -f "$prefix/.complete" ]]; then
        echo "$prefix"
        exit 0
    fi
    mkdir -p "$libs_root"
    work=$(mktemp -d "$libs_root/.$target.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    staged=$work/prefix
    dovrane_log=$work/build.log
    echo "$(basename "$0"): building into $prefix" >&2
}

# Runs one step with its output in the log, shown (the end of it) only when the step fails, and
# says every 30 s that it is still building (dovrane_building: what, the project being built).
dovrane_building=
dovrane_quietly() {
    if ! dovrane_progress_logged "$(basename "$0"): ${dovrane_building:-$(basename "$1")}" "${dovrane_log:?}" "$@"; then
        tail -n 60 "$dovrane_log" >&2
        echo "$(basename "$0"): failed: $*" >&2
        exit 1
    fi
}

# Compiler flags under which the same sources build the same bytes in any folder: the source
# folder and the build's WORK folder are mapped to fixed names in everything the compiler writes
# (file names in messages and assertions among them).
# Usage: dovrane_prefix_maps SOURCE NAME WORK
dovrane_prefix_maps() {
    echo "-ffile-prefix-map=$1=/src/$2 -ffile-prefix-map=$3=/build"
}

# Configures the CMake project in SOURCE in BUILD with Ninja, to install into PREFIX, which is
# also where it finds what was installed before it. More cache settings follow.
# Usage: dovrane_cmake_configure SOURCE BUILD PREFIX [-DNAME=VALUE...]
dovrane_cmake_configure() {
    local source=$1 build=$2 prefix=$3
    shift 3
    dovrane_building=$(basename "$source")
    echo "$(basename "$0"): $dovrane_building" >&2
    dovrane_quietly cmake -S "$source" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" \
        "$@"
}

# Builds a configured CMake project and installs it, stripped.
dovrane_cmake_install() {
    local build=$1
    dovrane_quietly cmake --build "$build" -j"${dovrane_jobs:-6}"
    dovrane_quietly cmake --install "$build" --strip
}

# Both steps for a project that needs nothing in between.
# Usage: dovrane_cmake_project SOURCE BUILD PREFIX [-DNAME=VALUE...]
dovrane_cmake_project() {
    dovrane_cmake_configure "$@"
    dovrane_cmake_install "$2"
}

# FreeType as a static archive with only what a TrueType font needs: the TrueType and SFNT
# modules, the autohinter and the two rasterisers. No compressed or web fonts (not even through
# the copy of zlib that FreeType carries), no PNG or SVG glyphs, no shaping, no other formats.
# Usage: dovrane_truetype_freetype SOURCE BUILD PREFIX [-DNAME=VALUE...]
dovrane_truetype_freetype() {
    local source=$1 build=$2 prefix=$3
    shift 3
    # Found before the source tree's own list of modules.
    mkdir -p "$build/include/freetype/config"
    cat >"$build/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
MODULES
    dovrane_cmake_configure "$source" "$build" "$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
        -DFT_DISABLE_BROTLI=ON "$@"
    # The configuration just written from the source's: without its own copy of zlib.
    sed -i -E 's|^#define (FT_CONFIG_OPTION_USE_ZLIB)$|/* #undef \1 */|' "$build/include/freetype/config/ftoption.h"
    dovrane_cmake_install "$build"
}

# The libraries' licences in PREFIX/share/licenses/NAME/LICENSE.txt, where SDL2 and SDL2_ttf put
# theirs: FreeType's goes beside them, under the FreeType License (the one of its two that a
# program under the MIT licence takes). And share/licenses/debian-sources.txt names the Debian
# source package and revision that each was built from.
dovrane_install_licences() {
    local prefix=$1 licence
    mkdir -p "$prefix/share/licenses/FreeType"
    cp "$(source_dir freetype)/docs/FTL.TXT" "$prefix/share/licenses/FreeType/LICENSE.txt"
    for licence in SDL2 SDL2_ttf FreeType; do
        if [[ ! -f "$prefix/share/licenses/$licence/LICENSE.txt" ]]; then
            echo "$(basename "$0"): no licence for $licence" >&2
            exit 1
        fi
    done
    {
        echo "SDL2, SDL2_ttf and FreeType here are built from these Debian source packages:"
        awk '{ print "  " $1 " " $2 }' <<<"$sources"
    } >"$prefix/share/licenses/debian-sources.txt"
}

# Puts the finished STAGED prefix in the cache as PREFIX in one rename, marked complete, so an
# interrupted build never leaves half a prefix there.
dovrane_publish_prefix() {
    local staged=$1 prefix=$2
    touch "$staged/.complete"
    rm -rf "$prefix"
    mv "$staged" "$prefix"
}
