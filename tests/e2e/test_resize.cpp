// A window manager may change the size of the window although it is not resizable; SDL then
// replaces the window's surface. The game must go on drawing its board rather than die on a
// stale surface. (How the board is scaled into such a window is tested under i3, in
// test_tiling.cpp.)
#include <gtest/gtest.h>

#include "running_game.hpp"

// Last: Xlib's macros (None, False) would clash with the test framework's names.
#include <X11/Xlib.h>

namespace e2e {
namespace {

void resize(VirtualDisplay& display, const AppWindow& window, WindowSize size) {
    XResizeWindow(display.connection(), window.id(), static_cast<unsigned>(size.width),
                  static_cast<unsigned>(size.height));
    XSync(display.connection(), False);
    ASSERT_TRUE(poll_until([&] { return window.size() == size; }, 5s)) << "the server kept the old size";
}

// The bars round a board scaled into a window of another size.
constexpr Rgb BARS{32, 34, 40};

// Where the head's colour first shows in the picture, row by row.
std::optional<std::pair<int, int>> head_pixel(const Screenshot& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.get(x, y) == SNAKE_HEAD) {
                return std::pair{x, y};
            }
        }
    }
    return std::nullopt;
}

class ResizedWindow : public RunningGame {
protected:
    // Waits for two frames whose heads stand in different places: the game still moves the
    // snake and presents, whatever the window's size.
    void expect_snake_moving() {
        const Screenshot first =
            window->wait_for_picture([](const Screenshot& picture) { return head_pixel(picture).has_value(); }, 10s,
                                     &*game);
        const auto start = head_pixel(first);
        // A frame drawn at the window's new size paints all of it: in a window of another shape
        // than the board's, its bottom-right corner lies in the bars round the board. One or two
        // frames the game had under way when the window changed may still come at the old size
        // (it learns of the change at its next turn's events), so the wait is for a later frame
        // that is whole; a game that never paints the whole window fails it.
        EXPECT_NO_THROW(window->wait_for_picture(
            [&](const Screenshot& picture) {
                const auto now = head_pixel(picture);
                const bool board_shaped = picture.width() * 3 == picture.height() * 4;
                return now && *now != *start &&
                       picture.get(picture.width() - 1, picture.height() - 1) == (board_shaped ? BOARD_WHITE : BARS);
            },
            10s, &*game));
    }
};

TEST_F(ResizedWindow, TheGameGoesOnDrawingItsBoardWhenTheWindowChangesSize) {
    expect_snake_moving();

    resize(*display, *window, {900, 680});  // still wholly on the 1024 x 768 screen, so it can be captured
    expect_snake_moving();

    resize(*display, *window, {400, 300});
    EXPECT_FALSE(game->wait_for_exit(1500ms).has_value()) << "the game ended in the shrunken window:\n"
                                                          << game->standard_error();

    resize(*display, *window, {BOARD_WIDTH, BOARD_HEIGHT});
    expect_snake_moving();

    window->request_close();
    const ExitStatus status = game->wait(10s);
    EXPECT_TRUE(status.success()) << status << "\n" << game->standard_error();
}

}  // namespace
}  // namespace e2e
