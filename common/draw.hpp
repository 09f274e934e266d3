// Painting one board cell, the only shape the pieces draw.
#pragma once

#include "common/types.hpp"

struct SDL_Surface;

// Fills the GRID_SIZE x GRID_SIZE square at `corner` with `color`; throws SdlError on failure.
void fill_cell(SDL_Surface* screen, Position corner, Color color);
