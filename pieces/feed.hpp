// The food: one orange cell placed at random anywhere on the board.
#pragma once

#include "common/types.hpp"

struct SDL_Surface;

class Feed {
public:
    Position position;
    Color color;

    Feed();

    // Moves the food to a uniformly random cell; the snake is not consulted.
    void create();
    void draw(SDL_Surface* screen) const;
};
