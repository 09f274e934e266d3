// The player's snake: its cells, its heading, the steering and crash rules, growth and its
// head-to-tail colour gradient.
#pragma once

#include <cstddef>
#include <vector>

#include "common/types.hpp"

struct SDL_Surface;

class Snake {
public:
    int length = 2;                   // segments the snake is to have; the body grows towards it
    std::vector<Position> positions;  // head first
    Direction direction;

    Snake();

    // Starts afresh: length 2, one segment on the centre cell, a random heading.
    void create();
    // Steers towards `xy` unless that is the exact reverse of the current heading.
    void control(Direction xy);
    // One cell forward; running into the edge or the body pauses the game for a second and
    // starts the snake afresh.
    void move();
    void eat();
    void draw(SDL_Surface* screen) const;

    // Colour of the segment at `index` (0 is the head) for the current length.
    Color segment_color(std::size_t index) const;
};
