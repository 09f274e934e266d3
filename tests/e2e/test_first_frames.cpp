// What the player sees when the game starts: the window's caption and size, and the first
// frames' white board, snake, food and status line, checked pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "running_game.hpp"

namespace e2e {
namespace {

TEST_F(RunningGame, WindowIsCaptionedDovraneAndMeasures800By600) {
    EXPECT_EQ(window->wm_name(), "Dovrane");
    EXPECT_EQ(window->net_wm_name(), "Dovrane");
    EXPECT_EQ(window->size(), (WindowSize{BOARD_WIDTH, BOARD_HEIGHT}));
}

// Blending opaque ink over white may land a unit off the ink's own value.
constexpr int BLEND_ROUNDING = 2;

bool neutral_grey(Rgb colour) { return colour.r == colour.g && colour.g == colour.b && colour.r < 255; }

struct Box {
    int left = BOARD_WIDTH;
    int top = BOARD_HEIGHT;
    int right = -1;
    int bottom = -1;

    void add(int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

TEST_F(RunningGame, FirstFramesShowWhiteBoardSnakeFoodAndStatusLine) {
    // A frame with the whole cast: the head and, next to it, a second square (so the first move
    // is done), a grey tail and the food. Food lying on the snake hides a square for a while;
    // a few frames later it shows again.
    const Frame frame = wait_for_frame("a frame with head, neck, tail and food", [](const Board& board) {
        return board.head && board.neck && !board.tails.empty() && board.food.size() == 1;
    });
    const Screenshot& picture = frame.picture;
    const Board& board = frame.board;

    // The squares lie on the 20-pixel grid: every pixel of the head's and the food's colour
    // belongs to a whole solid cell of it.
    EXPECT_EQ(pixels_off_the_grid(picture, SNAKE_HEAD), 0);
    EXPECT_EQ(pixels_off_the_grid(picture, FOOD_ORANGE), 0);
    // The snake's squares are one unbroken chain from the head to the one tail, each shaded for
    // its place along a snake of that many squares: red from 100 and blue from 0 up to 150.
    std::vector<Cell> chain{*board.head};
    for (bool grew = true; grew;) {
        grew = false;
        for (const Cell& cell : board.snake) {
            const Cell last = chain.back();
            const bool touches = std::abs(cell.column - last.column) + std::abs(cell.row - last.row) == 1;
            if (touches && std::find(chain.begin(), chain.end(), cell) == chain.end()) {
                chain.push_back(cell);
                grew = true;
                break;
            }
        }
    }
    ASSERT_EQ(chain.size(), board.snake.size()) << "squares in the snake's colours that are no part of its chain";
    EXPECT_EQ(board.tails, std::vector<Cell>{chain.back()}) << "the last square of the chain is the only grey one";
    const double last = static_cast<double>(chain.size() - 1);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const Rgb shade{static_cast<std::uint8_t>(100 + 50 / last * i), 150, static_cast<std::uint8_t>(150 / last * i)};
        EXPECT_EQ(*solid_colour(picture, chain[i]), shade)
            << "square " << i << " of " << chain.size() << ", " << chain[i];
    }

    // Everything else is the white board and the status line's grey text.
    auto in_square = [&](int x, int y) {
        const Cell cell{x / CELL_PIXELS, y / CELL_PIXELS};
        return std::find(board.snake.begin(), board.snake.end(), cell) != board.snake.end() ||
               std::find(board.food.begin(), board.food.end(), cell) != board.food.end();
    };
    int white = 0;
    int stray = 0;
    int darkest_grey = 255;
    int ink = 0;  // fully covered text pixels
    Box text;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const Rgb pixel = picture.get(x, y);
            if (pixel == BOARD_WHITE) {
                ++white;
            } else if (in_square(x, y)) {
                continue;
            } else if (neutral_grey(pixel)) {
                text.add(x, y);
                darkest_grey = std::min<int>(darkest_grey, pixel.r);
                ink += std::abs(pixel.r - TEXT_GRAY.r) <= BLEND_ROUNDING ? 1 : 0;
            } else {
                ++stray;
            }
        }
    }
    EXPECT_EQ(stray, 0) << "pixels that are neither board, text, snake nor food";
    EXPECT_GT(white, BOARD_WIDTH * BOARD_HEIGHT * 9 / 10);

    // The status line: antialiased grey text whose darkest pixels are the ink itself, starting
    // near (10, 10) and no higher or further left, one line tall.
    EXPECT_NEAR(darkest_grey, TEXT_GRAY.r, BLEND_ROUNDING);
    EXPECT_GT(ink, 200) << "the strokes of some twenty bold glyphs";
    EXPECT_GE(text.left, oracle::STATUS_LINE_LEFT);
    EXPECT_GE(text.top, oracle::STATUS_LINE_TOP);
    EXPECT_LE(text.left, 16) << "the text should begin at x = 10";
    EXPECT_LE(text.top, 24) << "the text should begin at y = 10";
    EXPECT_LT(text.bottom, 60) << "one line of text";
    EXPECT_GT(text.right - text.left, 150) << '"' << oracle::FIRST_STATUS_LINE << "\" is a long line";
}

}  // namespace
}  // namespace e2e
