// Painting on an SDL surface: the fill the whole frame and the squares are drawn with, and one
// board cell, the only shape the pieces draw.
#pragma once

#include <cstdint>

#include "common/types.hpp"

struct SDL_Rect;
struct SDL_Surface;

// Fills `area` of `screen` (all of it when nullptr), cut to the surface's clip rectangle, with
// `color`, a value of its pixel format: byte for byte what SDL_FillRect writes, but with plain
// stores. SDL's 32-bit fill writes every row with streaming stores that go round the cache, which
// suit one large area and cost a 20-pixel square's row far more than the row itself; and in the
// browser SDL has no vector fill at all. Each row is stored pixel by pixel, except where the rows
// lie end to end (a whole frame): there the first row is copied down in blocks that double each
// time, ten copies for 600 rows. Surfaces this fill does not know (below 8 bits a pixel,
// RLE-coded, no pixels) are left to SDL_FillRect. Returns 0 or, on failure, a negative number
// with SDL's reason set.
int fill_area(SDL_Surface* screen, const SDL_Rect* area, std::uint32_t color);

// Fills the GRID_SIZE x GRID_SIZE square at `corner` with `color`; throws SdlError on failure.
void fill_cell(SDL_Surface* screen, Position corner, Color color);
