// Reading the game's board off a screenshot of its window: the 20-pixel cells, which of them
// hold the snake (head and body) and the food, and which way the snake is heading.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "tests/oracle.hpp"

namespace e2e {

// The oracle's board and palette (tests/oracle.hpp) in the screenshots' terms.
inline constexpr int BOARD_WIDTH = oracle::BOARD_WIDTH;
inline constexpr int BOARD_HEIGHT = oracle::BOARD_HEIGHT;
inline constexpr int CELL_PIXELS = oracle::CELL;
inline constexpr int BOARD_COLUMNS = oracle::COLUMNS;
inline constexpr int BOARD_ROWS = oracle::ROWS;

inline constexpr Rgb BOARD_WHITE = oracle::as<Rgb>(oracle::BOARD_WHITE);
inline constexpr Rgb SNAKE_HEAD = oracle::as<Rgb>(oracle::HEAD_GREEN);
inline constexpr Rgb SNAKE_TAIL = oracle::as<Rgb>(oracle::TAIL_GREY);  // the last square of a full-grown snake
inline constexpr Rgb FOOD_ORANGE = oracle::as<Rgb>(oracle::FOOD_ORANGE);
inline constexpr Rgb TEXT_GRAY = oracle::as<Rgb>(oracle::TEXT_GREY);

struct Cell {
    int column = 0;
    int row = 0;

    int x() const { return column * CELL_PIXELS; }
    int y() const { return row * CELL_PIXELS; }
    friend bool operator==(const Cell&, const Cell&) = default;
};
std::ostream& operator<<(std::ostream& out, Cell cell);  // "cell (20, 15) at (400, 300)"

// One step on the grid, and the arrow key that asks for it.
struct Step {
    int dx = 0;
    int dy = 0;

    Step opposite() const { return {-dx, -dy}; }
    bool perpendicular_to(Step other) const { return dx * other.dx + dy * other.dy == 0; }
    friend bool operator==(const Step&, const Step&) = default;
};
inline constexpr Step STEP_UP{0, -1};
inline constexpr Step STEP_DOWN{0, 1};
inline constexpr Step STEP_LEFT{-1, 0};
inline constexpr Step STEP_RIGHT{1, 0};
std::string arrow_key_name(Step step);  // "Up", "Down", "Left", "Right": xdotool's key names
std::ostream& operator<<(std::ostream& out, Step step);

// How far `to` lies from `from` along `step`, in cells (negative when behind).
int cells_along(Cell from, Cell to, Step step);
// How many moves along `step` a head on `cell` can make before the next one leaves the board.
int room_ahead(Cell cell, Step step);

// The one colour of all the cell's pixels, or std::nullopt when they differ.
std::optional<Rgb> solid_colour(const Screenshot& picture, Cell cell);

// The snake's squares shade from SNAKE_HEAD to SNAKE_TAIL: green stays 150 while red rises from
// 100 to 150 and blue from 0 to 150, three times as fast.
bool is_snake_colour(Rgb colour);

struct Board {
    std::vector<Cell> snake;      // solid cells in the snake's colours, the head included
    std::vector<Cell> heads;      // solid cells in SNAKE_HEAD
    std::vector<Cell> food;       // solid cells in FOOD_ORANGE
    std::vector<Cell> tails;      // solid cells in SNAKE_TAIL
    std::optional<Cell> head;     // when exactly one cell shows the head
    std::optional<Cell> neck;     // the snake's second square, when it shows next to the head
    std::optional<Step> heading;  // head minus neck: the way the last move went
};

// Classifies every cell of the 40 x 30 grid by its solid colour.
Board read_board(const Screenshot& picture);

// What a picture's board shows, for a failed wait: how many cells hold the snake, its head and the
// food, each with the colour looked for, and every solid colour that is none of the board's, with
// how many cells it fills ("2 cells in the snake's colours, 1 in the head's (100, 150, 0), 0 in
// the food's (250, 150, 0); cells in no colour of the board's: (250, 151, 0) in 1").
std::string describe_board(const Screenshot& picture);

// Pixels of exactly `colour` that lie in no cell filled solid with it: 0 when the colour shows
// only as whole squares on the grid.
int pixels_off_the_grid(const Screenshot& picture, Rgb colour);

// A frame of the running game (the snake's head shows) with the status line's grey text in the
// top-left corner, reaching from its left edge at x = 10 far to the right.
bool shows_status_line(const Screenshot& picture);

}  // namespace e2e
