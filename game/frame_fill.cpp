// The whole-frame fill by row copies, in portable code, for the browser build and its tests.
#include "game/frame_fill.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

// Lets SDL write the colour in the screen's pixel layout once, then spreads those bytes by plain
// memory copies.
int fill_by_row_copies(SDL_Surface* screen, std::uint32_t color) {
    const SDL_Rect& clip = screen->clip_rect;
    const bool whole = clip.x == 0 && clip.y == 0 && clip.w == screen->w && clip.h == screen->h;
    // The copies would ignore a clip rectangle, and a surface that must be locked has no usable
    // pixels before that.
    if (!whole || SDL_MUSTLOCK(screen) || screen->h < 2) {
        return SDL_FillRect(screen, nullptr, color);
    }
    const SDL_Rect first_row{0, 0, screen->w, 1};
    if (const int failed = SDL_FillRect(screen, &first_row, color)) {
        return failed;
    }
    auto* pixels = static_cast<Uint8*>(screen->pixels);
    // The pitch includes any padding after a row's pixels, so blocks start on row boundaries.
    const auto row_bytes = static_cast<std::size_t>(screen->pitch);
    const auto rows = static_cast<std::size_t>(screen->h);
    for (std::size_t filled = 1; filled < rows;) {
        // Never exceeds the rows already filled, so memcpy's ranges cannot overlap; for 600 rows
        // the last block is 600 - 512 = 88.
        const std::size_t copied = std::min(filled, rows - filled);
        std::memcpy(pixels + filled * row_bytes, pixels, copied * row_bytes);
        filled += copied;
    }
    return 0;
}
