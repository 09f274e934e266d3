// The window's frame at any window size, on SDL's dummy driver: drawn straight into an 800 x 600
// window, scaled whole and centred into any other with dark bars round it; and where the frame
// goes for a table of window sizes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/window.hpp"
#include "tests/support.hpp"

namespace {

using test::pixel;

TEST(FrameArea, IsTheLargestFourByThreeRectangleThatFitsCentred) {
    struct Case {
        const char* window;
        int width;
        int height;
        FrameArea expected;
    };
    const std::vector<Case> cases{
        {"the board's own size", 800, 600, {0, 0, 800, 600}},
        {"twice the board", 1600, 1200, {0, 0, 1600, 1200}},
        {"a 5:4 screen, fullscreen", 1280, 1024, {0, 32, 1280, 960}},
        {"tiled with bar and borders", 1276, 980, {0, 11, 1276, 957}},
        {"tiled beside another window", 636, 1020, {0, 271, 636, 477}},
        {"a 16:9 screen, fullscreen", 1920, 1080, {240, 0, 1440, 1080}},
        {"a wide strip", 1000, 300, {300, 0, 400, 300}},
        {"an odd leftover row goes below", 801, 1001, {0, 200, 801, 600}},
        {"smaller than one cell", 3, 2, {0, 0, 2, 2}},
        {"a sliver", 1, 1000, {0, 500, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        const FrameArea area = frame_area_in(c.width, c.height);
        EXPECT_EQ(area.x, c.expected.x);
        EXPECT_EQ(area.y, c.expected.y);
        EXPECT_EQ(area.width, c.expected.width);
        EXPECT_EQ(area.height, c.expected.height);
    }
}

class WindowFrame : public test::SeededSdlOnVirtualTime {};

Color colour_at(SDL_Window* window, int x, int y) { return pixel(SDL_GetWindowSurface(window), x, y); }

// Paints each 20-pixel cell of the frame in a colour of its own, so that every scaled pixel
// tells which cell it came from.
Color cell_colour(int column, int row) {
    return {static_cast<std::uint8_t>(column * 6), static_cast<std::uint8_t>(row * 8), 200};
}

void paint_cells(SDL_Surface* frame) {
    for (int row = 0; row < oracle::ROWS; ++row) {
        for (int column = 0; column < oracle::COLUMNS; ++column) {
            const Color c = cell_colour(column, row);
            SDL_Rect cell{column * oracle::CELL, row * oracle::CELL, oracle::CELL, oracle::CELL};
            SDL_FillRect(frame, &cell, SDL_MapRGB(frame->format, c.r, c.g, c.b));
        }
    }
}

TEST_F(WindowFrame, AnEightHundredBySixHundredWindowIsDrawnStraightIntoItsOwnSurface) {
    GameWindow window;
    SDL_Window* sdl_window = window.handle();
    SDL_Surface* screen = window.screen();
    EXPECT_EQ(screen, SDL_GetWindowSurface(sdl_window)) << "no copy in between";
    paint_cells(screen);
    window.present();
    EXPECT_EQ(colour_at(sdl_window, 0, 0), cell_colour(0, 0));
    EXPECT_EQ(colour_at(sdl_window, 799, 599), cell_colour(39, 29));
    EXPECT_EQ(colour_at(sdl_window, 420, 319), cell_colour(21, 15));
}

// The bars' colour as a player sees it.
constexpr Color BARS{32, 34, 40};
// What a window pixel that nothing was drawn on shows: no colour of the cells or the bars.
constexpr Color UNDRAWN{255, 0, 255};

// The cell whose colour a window pixel shows, {-1, -1} for the bars, {-2, -2} for anything else.
std::pair<int, int> cell_shown(SDL_Surface* shown, int x, int y) {
    const Color c = pixel(shown, x, y);
    if (c == BARS) {
        return {-1, -1};
    }
    if (c.b != 200 || c.r % 6 != 0 || c.g % 8 != 0 || c.r / 6 >= oracle::COLUMNS || c.g / 8 >= oracle::ROWS) {
        return {-2, -2};
    }
    return {c.r / 6, c.g / 8};
}

// Leftover room on either axis, odd and even, in windows larger and smaller than the board: the
// frame's place is written out for each, and every window pixel outside it must be the bars'.
TEST_F(WindowFrame, AnyOtherWindowSizeShowsTheWholeFrameScaledAndCentredWithBarsRound) {
    GameWindow window;
    SDL_Window* sdl_window = window.handle();
    struct Size {
        int width;
        int height;
        FrameArea frame;
    };
    const std::vector<Size> sizes{
        {1280, 1024, {0, 32, 1280, 960}},  // 64 rows over: 32 above and below
        {1276, 980, {0, 11, 1276, 957}},   // 23 over: 11 above, 12 below
        {636, 1020, {0, 271, 636, 477}},  {1920, 1080, {240, 0, 1440, 1080}},
        {800, 601, {0, 0, 800, 600}},     // one row over, below
        {800, 602, {0, 1, 800, 600}},     // one above, one below
        {1000, 801, {0, 25, 1000, 750}},  // 51 over: 25 above, 26 below
        {1000, 800, {0, 25, 1000, 750}},  // 50 over: 25 above and below
        {1001, 600, {100, 0, 800, 600}},  // 201 columns over: 100 left, 101 right
        {1002, 600, {101, 0, 800, 600}},  // 202 over: 101 either side
        {1001, 601, {100, 0, 801, 601}},  // scaled up by a pixel, 200 over
        {803, 601, {1, 0, 801, 601}},     // two over: one either side
        {801, 600, {0, 0, 800, 600}},     // one column over, at the right
        {639, 480, {0, 0, 639, 479}},     // smaller than the board; one row over, below
        {640, 481, {0, 0, 640, 480}},
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        SDL_SetWindowSize(sdl_window, size.width, size.height);
        SDL_Surface* frame = window.screen();
        ASSERT_EQ(frame->w, oracle::BOARD_WIDTH);
        ASSERT_EQ(frame->h, oracle::BOARD_HEIGHT);
        ASSERT_NE(frame, SDL_GetWindowSurface(sdl_window));
        paint_cells(frame);
        SDL_Surface* shown = SDL_GetWindowSurface(sdl_window);
        SDL_FillRect(shown, nullptr, SDL_MapRGB(shown->format, UNDRAWN.r, UNDRAWN.g, UNDRAWN.b));
        window.present();
        ASSERT_EQ(shown, SDL_GetWindowSurface(sdl_window));
        ASSERT_EQ(shown->w, size.width);
        ASSERT_EQ(shown->h, size.height);

        const FrameArea& area = size.frame;
        // Every window pixel outside the area is the bars; inside, nearest-pixel scaling shows the
        // cell that the pixel's centre falls in, and every cell shows.
        int outside_not_bars = 0;
        int misplaced = 0;
        int bars_inside = 0;
        std::vector<bool> seen(oracle::COLUMNS * oracle::ROWS, false);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const auto [column, row] = cell_shown(shown, x, y);
                const bool inside = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
                if (!inside) {
                    if (column != -1 && outside_not_bars++ == 0) {
                        ADD_FAILURE() << "the first pixel outside the frame that is not the bars' colour: (" << x
                                      << ", " << y << ") is " << pixel(shown, x, y);
                    }
                    continue;
                }
                if (column == -1) {
                    ++bars_inside;
                    continue;
                }
                if (column == -2) {
                    ++misplaced;
                    continue;
                }
                seen[row * oracle::COLUMNS + column] = true;
                const double board_x = (x - area.x + 0.5) * oracle::BOARD_WIDTH / area.width;
                const double board_y = (y - area.y + 0.5) * oracle::BOARD_HEIGHT / area.height;
                const bool right_cell =
                    std::abs(board_x - (column * oracle::CELL + oracle::CELL / 2.0)) <= oracle::CELL / 2.0 + 1 &&
                    std::abs(board_y - (row * oracle::CELL + oracle::CELL / 2.0)) <= oracle::CELL / 2.0 + 1;
                misplaced += right_cell ? 0 : 1;
            }
        }
        EXPECT_EQ(outside_not_bars, 0);
        EXPECT_EQ(misplaced, 0);
        EXPECT_EQ(bars_inside, 0);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), oracle::COLUMNS * oracle::ROWS);
    }

    // Back at 800 x 600, the window's own surface again.
    SDL_SetWindowSize(sdl_window, oracle::BOARD_WIDTH, oracle::BOARD_HEIGHT);
    EXPECT_EQ(window.screen(), SDL_GetWindowSurface(sdl_window));
}

}  // namespace
