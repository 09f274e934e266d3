// Placement and drawing of the food.
#include "pieces/feed.hpp"

#include <random>

#include "common/constants.hpp"
#include "common/draw.hpp"
#include "common/platform.hpp"

Feed::Feed() : color(ORANGE) { create(); }

void Feed::create() {
    // The column is drawn before the row, each from the shared generator.
    const int column = std::uniform_int_distribution<int>(0, GRID_WIDTH - 1)(random_engine());
    const int row = std::uniform_int_distribution<int>(0, GRID_HEIGHT - 1)(random_engine());
    position = Position{column * GRID_SIZE, row * GRID_SIZE};
}

void Feed::draw(SDL_Surface* screen) const { fill_cell(screen, position, color); }
