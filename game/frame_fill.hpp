// Filling a whole frame in one colour by copying its first row down, for the browser build,
// where SDL has only its portable fill, and for its tests.
#pragma once

#include <cstdint>

struct SDL_Surface;

// The browser's fill_frame (game/system.hpp), built everywhere so that the desktop's tests can
// hold it against SDL's own fill: SDL fills the first row, and memcpy copies it down in blocks
// that double each time, ten copies for 600 rows, which emscripten's memcpy hands to the
// browser's native copy. A surface with a clip rectangle is left to SDL_FillRect. Returns 0 or,
// on failure, a negative number with SDL's reason set.
int fill_by_row_copies(SDL_Surface* screen, std::uint32_t color);
