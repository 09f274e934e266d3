# Shell pieces the library builds share: a quiet build step, one CMake project built and installed
# into a prefix, FreeType cut down to TrueType, and a prefix that appears in the cache only once it
# is complete. Sourced, not run.
# The caller sets dovrane_log (the log file that quiet steps write to) and dovrane_jobs.
# shellcheck shell=bash

# Runs one step with its output in the log, shown (the end of it) only when the step fails.
dovrane_quietly() {
    if ! "$@" >>"${dovrane_log:?}" 2>&1; then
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

# Puts the finished STAGED prefix in the cache as PREFIX in one rename, marked complete, so an
# interrupted build never leaves half a prefix there.
dovrane_publish_prefix() {
    local staged=$1 prefix=$2
    touch "$staged/.complete"
    rm -rf "$prefix"
    mv "$staged" "$prefix"
}
