// Cell-by-cell reading of the game's board from a screenshot.
#include "board.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <span>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace e2e {

std::ostream& operator<<(std::ostream& out, Cell cell) {
    return out << "cell (" << cell.column << ", " << cell.row << ") at (" << cell.x() << ", " << cell.y() << ")";
}

// Matches against the four unit steps, so a zero, diagonal or longer step has no key and throws:
// Step{0, 2} ends in "no arrow key steps by (0, 2)".
std::string arrow_key_name(Step step) {
    if (step == STEP_UP) return "Up";
    if (step == STEP_DOWN) return "Down";
    if (step == STEP_LEFT) return "Left";
    if (step == STEP_RIGHT) return "Right";
    throw std::invalid_argument("no arrow key steps by (" + std::to_string(step.dx) + ", " + std::to_string(step.dy) +
                                ")");
}

// The four directions are sorted out first because arrow_key_name() throws on other steps, and
// printing a value in a test's failure message must not throw. Step{0, 0} prints as "(0, 0)".
std::ostream& operator<<(std::ostream& out, Step step) {
    if (step == STEP_UP || step == STEP_DOWN || step == STEP_LEFT || step == STEP_RIGHT) {
        return out << arrow_key_name(step);
    }
    return out << "(" << step.dx << ", " << step.dy << ")";
}

// A dot product with the unit step, so a sideways offset does not count. From (20, 15) to (23, 17)
// gives 3 along STEP_RIGHT and -2 along STEP_UP.
int cells_along(Cell from, Cell to, Step step) {
    return (to.column - from.column) * step.dx + (to.row - from.row) * step.dy;
}

// Counts the cells between this one and the edge ahead: column 37 of 40 has 40 - 1 - 37 = 2 to its
// right, and a cell on the edge has 0. The cell is taken to lie on the board.
int room_ahead(Cell cell, Step step) {
    if (step == STEP_RIGHT) return BOARD_COLUMNS - 1 - cell.column;
    if (step == STEP_LEFT) return cell.column;
    if (step == STEP_DOWN) return BOARD_ROWS - 1 - cell.row;
    if (step == STEP_UP) return cell.row;
    throw std::invalid_argument("room_ahead needs one of the four steps");
}

// Compares the cell's pixels with its top-left one. std::nullopt means mixed colours; a cell
// reaching outside the picture throws std::out_of_range from get() or run() instead.
std::optional<Rgb> solid_colour(const Screenshot& picture, Cell cell) {
    const Rgb first = picture.get(cell.x(), cell.y());
    for (int y = cell.y(); y < cell.y() + CELL_PIXELS; ++y) {
        const std::span<const Rgb> pixels = picture.run(cell.x(), y, CELL_PIXELS);
        if (!std::ranges::all_of(pixels, [&](Rgb pixel) { return pixel == first; })) {
            return std::nullopt;
        }
    }
    return first;
}

bool is_snake_colour(Rgb colour) {
    // The range test comes first because the food's orange also has green 150. The tolerance of 3
    // below covers the truncation: in a snake of length 4, segment 1 is (116, 150, 50), and 50 - 3
    // * 16 = 2 is still accepted.
    if (colour.g != SNAKE_HEAD.g || colour.r < SNAKE_HEAD.r || colour.r > SNAKE_TAIL.r || colour.b > SNAKE_TAIL.b) {
        return false;
    }
    // Both channels are truncated separately, so blue strays a little from three times red.
    return std::abs(int(colour.b) - 3 * (int(colour.r) - int(SNAKE_HEAD.r))) <= 3;
}

Board read_board(const Screenshot& picture) {
    // Another size would put the cell borders elsewhere or run past the picture, so it is refused
    // before the scan.
    if (picture.width() != BOARD_COLUMNS * CELL_PIXELS || picture.height() != BOARD_ROWS * CELL_PIXELS) {
        throw std::invalid_argument("the board is read from an " + std::to_string(BOARD_COLUMNS * CELL_PIXELS) + " x " +
                                    std::to_string(BOARD_ROWS * CELL_PIXELS) + " picture, not " +
                                    std::to_string(picture.width()) + " x " + std::to_string(picture.height()));
    }
    Board board;
    // Runs parallel to board.snake, one colour for each cell at the same index; the search for the
    // neck relies on that.
    std::vector<Rgb> snake_colours;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            const Cell cell{column, row};
            const std::optional<Rgb> colour = solid_colour(picture, cell);
            // A cell partly covered by text or another colour enters none of the lists.
            if (!colour) {
                continue;
            }
            if (*colour == FOOD_ORANGE) {
                board.food.push_back(cell);
            }
            // These tests are not exclusive: a head cell goes into both heads and snake, and a
            // tail cell into both tails and snake.
            if (*colour == SNAKE_HEAD) {
                board.heads.push_back(cell);
            }
            if (*colour == SNAKE_TAIL) {
                board.tails.push_back(cell);
            }
            if (is_snake_colour(*colour)) {
                board.snake.push_back(cell);
                snake_colours.push_back(*colour);
            }
        }
    }
    // With no head or several, the position is ambiguous: head, neck and heading stay empty while
    // the lists keep what was found.
    if (board.heads.size() != 1) {
        return board;
    }
    board.head = board.heads.front();
    // The neck is the neighbour of the head closest to it in colour; further body squares that
    // touch the head (a coiled snake) are paler.
    std::optional<Rgb> neck_colour;
    for (std::size_t i = 0; i < board.snake.size(); ++i) {
        const Cell cell = board.snake[i];
        // Distance 1 leaves the four side neighbours; the head itself has 0 and a diagonal
        // neighbour 2.
        const int distance = std::abs(cell.column - board.head->column) + std::abs(cell.row - board.head->row);
        if (distance != 1) {
            continue;
        }
        const Rgb colour = snake_colours[i];
        // Blue decides when two neighbours share the same red, because it climbs three times as
        // fast along the body and still differs where truncation has made red equal.
        if (!neck_colour || colour.r < neck_colour->r || (colour.r == neck_colour->r && colour.b < neck_colour->b)) {
            neck_colour = colour;
            board.neck = cell;
        }
    }
    // A snake showing just its head has no neck and so no heading. Head (20, 15) with neck (19,
    // 15) gives {1, 0}, STEP_RIGHT.
    if (board.neck) {
        board.heading = Step{board.head->column - board.neck->column, board.head->row - board.neck->row};
    }
    return board;
}

int pixels_off_the_grid(const Screenshot& picture, Rgb colour) {
    // An empty entry is a cell not yet examined. Keeping the answer means a cell's 400 pixels are
    // scanned at most once, not again for each matching pixel.
    std::vector<std::optional<bool>> solid_in_colour(static_cast<std::size_t>(BOARD_COLUMNS * BOARD_ROWS));
    int stray = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (!(picture.get(x, y) == colour)) {
                continue;
            }
            // Pixels beyond the grid are counted here, before a cell index is formed that would
            // lie outside the table.
            if (x >= BOARD_COLUMNS * CELL_PIXELS || y >= BOARD_ROWS * CELL_PIXELS) {
                ++stray;
                continue;
            }
            const Cell cell{x / CELL_PIXELS, y / CELL_PIXELS};
            std::optional<bool>& known =
                solid_in_colour[static_cast<std::size_t>(cell.row * BOARD_COLUMNS + cell.column)];
            if (!known) {
                // A mixed cell gives std::nullopt, which compares unequal to the colour, so false
                // is stored and its matching pixels count one by one.
                known = solid_colour(picture, cell) == colour;
            }
            if (!*known) {
                ++stray;
            }
        }
    }
    return stray;
}

std::string describe_board(const Screenshot& picture) {
    // read_board() throws on another size; here the size becomes the description, so that a failed
    // wait can still report it.
    if (picture.width() != BOARD_WIDTH || picture.height() != BOARD_HEIGHT) {
        return "a " + std::to_string(picture.width()) + " x " + std::to_string(picture.height()) +
               " picture, not the " + std::to_string(BOARD_WIDTH) + " x " + std::to_string(BOARD_HEIGHT) + " board";
    }
    const Board board = read_board(picture);
    // The ordered key lists the foreign colours by red, then green, then blue, so equal pictures
    // give equal text.
    std::map<std::tuple<int, int, int>, int> others;
    for (int row = 0; row < BOARD_ROWS; ++row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            const std::optional<Rgb> colour = solid_colour(picture, Cell{column, row});
            if (colour && !(*colour == BOARD_WHITE) && !(*colour == FOOD_ORANGE) && !is_snake_colour(*colour)) {
                ++others[{colour->r, colour->g, colour->b}];
            }
        }
    }
    std::ostringstream out;
    out << board.snake.size() << " cells in the snake's colours, " << board.heads.size() << " in the head's "
        << SNAKE_HEAD << ", " << board.food.size() << " in the food's " << FOOD_ORANGE;
    if (!others.empty()) {
        out << "; cells in no colour of the board's:";
        const char* separator = " ";
        for (const auto& [colour, cells] : others) {
            const auto [r, g, b] = colour;
            out << separator << Rgb{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)} << " in " << cells;
            separator = ", ";
        }
    }
    return out.str();
}

bool shows_status_line(const Screenshot& picture) {
    if (!read_board(picture).head) {
        return false;
    }
    int text = 0;
    // Both start out of reach: without a grey pixel, left stays at the picture's width and right
    // at -1, and the test at the end fails.
    int left = picture.width();
    int right = -1;
    for (int y = oracle::STATUS_LINE_TOP; y < 50; ++y) {
        for (int x = oracle::STATUS_LINE_LEFT; x < 450; ++x) {
            if (picture.get(x, y) == TEXT_GRAY) {
                ++text;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // Enough grey pixels are not sufficient: they must also start near the left edge and stretch
    // past x = 200, which a small grey patch does not.
    return text >= 40 && left < 30 && right > 200;
}

}  // namespace e2e
