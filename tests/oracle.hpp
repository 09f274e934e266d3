// What the C++ tests expect the game to show, each value written once, as a literal: the board's
// size and cells, the palette and the status line. Never taken from the game's headers, so that a
// wrong constant in the game fails the tests; the Python tests and the scripts hold the same
// literals in their own oracle.
#pragma once

#include <cstdint>

namespace oracle {

// The board, in pixels: the window's size, and the side of one cell.
inline constexpr int BOARD_WIDTH = 800;
inline constexpr int BOARD_HEIGHT = 600;
inline constexpr int CELL = 20;
inline constexpr int COLUMNS = 40;
inline constexpr int ROWS = 30;
// Every fresh snake starts with its head on this cell's top-left corner.
inline constexpr int CENTRE_X = 400;
inline constexpr int CENTRE_Y = 300;

// A colour as three 8-bit channels; each suite has its own colour type, made with as<Type>.
struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};
template <typename Type>
constexpr Type as(Colour colour) {
    return Type{colour.r, colour.g, colour.b};
}

inline constexpr Colour BOARD_WHITE{255, 255, 255};
inline constexpr Colour FOOD_ORANGE{250, 150, 0};
// The snake shades from the head's colour to the tail's, which its last square shows once the
// snake is grown.
inline constexpr Colour HEAD_GREEN{100, 150, 0};
inline constexpr Colour TAIL_GREY{150, 150, 150};
inline constexpr Colour TEXT_GREY{100, 100, 100};

// The status line: this text at the start of a game, in the game's font at this size, with the
// top-left corner of its image here.
inline constexpr const char* FIRST_STATUS_LINE = "Length: 2    Speed: 5.5";
inline constexpr int STATUS_LINE_POINTS = 26;
inline constexpr int STATUS_LINE_LEFT = 10;
inline constexpr int STATUS_LINE_TOP = 10;

}  // namespace oracle
