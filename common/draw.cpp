// Square fills on an SDL surface in the game's colours.
#include "common/draw.hpp"

#include <SDL.h>

#include "common/constants.hpp"
#include "common/sdl_error.hpp"

namespace {

void fill(SDL_Surface* screen, const SDL_Rect* area, Color color) {
    if (SDL_FillRect(screen, area, SDL_MapRGB(screen->format, color.r, color.g, color.b)) != 0) {
        throw SdlError("cannot fill the frame");
    }
}

}  // namespace

void fill_cell(SDL_Surface* screen, Position corner, Color color) {
    const SDL_Rect square{corner.x, corner.y, GRID_SIZE, GRID_SIZE};
    fill(screen, &square, color);
}
