// The small value types every piece of the game shares: board cells, grid steps and colours.
#pragma once

#include <cstdint>

// Top-left pixel corner of a board cell; x grows to the right, y downwards.
struct Position {
    int x = 0;
    int y = 0;

    friend bool operator==(const Position&, const Position&) = default;
};

// One step on the grid, in cells.
struct Direction {
    int dx = 0;
    int dy = 0;

    constexpr Direction opposite() const { return {-dx, -dy}; }

    friend bool operator==(const Direction&, const Direction&) = default;
};

// An RGB colour, 8 bits a channel.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend bool operator==(const Color&, const Color&) = default;
};
