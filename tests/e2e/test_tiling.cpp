// The game under a tiling window manager, as many players run it: i3, started by the test on its
// private X server, tiles the window larger than the board, squeezes it beside another window
// and makes it fullscreen, although its size hints ask for 800 x 600. The whole board must show,
// scaled to the largest 4:3 size that fits and centred, with dark bars round it; steering goes
// on; floating again, the frame is 1:1; and i3's own close request ends the game cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "running_game.hpp"

// Last: Xlib's macros (None, False) would clash with the test framework's names.
#include <X11/Xlib.h>

namespace e2e {
namespace {

// The bars round a scaled board; written out here rather than taken from the game.
constexpr Rgb BARS{32, 34, 40};

struct Area {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }  // one past the last column
    int bottom() const { return top + height; }
};

std::ostream& operator<<(std::ostream& out, const Area& area) {
    return out << area.width << " x " << area.height << " at (" << area.left << ", " << area.top << ")";
}

// The bounding box of the pixels within `within` for which `wanted` holds.
std::optional<Area> extent_of(const Screenshot& picture, const Area& within,
                              const std::function<bool(int x, int y)>& wanted) {
    int left = within.right();
    int top = within.bottom();
    int right = -1;
    int bottom = -1;
    for (int y = std::max(within.top, 0); y < std::min(within.bottom(), picture.height()); ++y) {
        for (int x = std::max(within.left, 0); x < std::min(within.right(), picture.width()); ++x) {
            if (wanted(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return std::nullopt;
    }
    return Area{left, top, right - left + 1, bottom - top + 1};
}

// The smallest rectangle holding every pixel that is not the bars' colour.
std::optional<Area> area_not_in_bars(const Screenshot& picture) {
    return extent_of(picture, Area{0, 0, picture.width(), picture.height()},
                     [&](int x, int y) { return !(picture.get(x, y) == BARS); });
}

// The board read back from its scaled picture at 800 x 600: each board pixel is sampled where it
// landed in the window, pulled a pixel in from its cell's edges, so that nearest-pixel rounding
// at an edge never mixes two cells.
Screenshot board_inside(const Screenshot& picture, const Area& area) {
    auto landed = [](int board_pixel, int offset, int scaled_size, int board_size) {
        const int cell_start = board_pixel / CELL_PIXELS * CELL_PIXELS;
        const double within = 1.0 + (board_pixel - cell_start + 0.5) * (CELL_PIXELS - 2.0) / CELL_PIXELS;
        return offset + static_cast<int>(std::floor((cell_start + within) * scaled_size / board_size));
    };
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<std::size_t>(BOARD_WIDTH) * BOARD_HEIGHT);
    for (int y = 0; y < BOARD_HEIGHT; ++y) {
        const int from_y = landed(y, area.top, area.height, BOARD_HEIGHT);
        for (int x = 0; x < BOARD_WIDTH; ++x) {
            pixels.push_back(picture.get(landed(x, area.left, area.width, BOARD_WIDTH), from_y));
        }
    }
    return Screenshot(BOARD_WIDTH, BOARD_HEIGHT, std::move(pixels));
}

// What a scaled board must look like in a window of `picture`'s size, "" when it does: of the
// 4:3 shape, filling the window one way, centred, and nothing but the bars round it (so no white
// beyond the board).
std::string scaled_layout_fault(const Screenshot& picture) {
    const std::optional<Area> found = area_not_in_bars(picture);
    if (!found) {
        return "the window shows only the bars";
    }
    const Area& board = *found;
    std::ostringstream fault;
    const bool fills_width = board.width == picture.width();
    const bool fills_height = board.height == picture.height();
    if (!fills_width && !fills_height) {
        fault << "the board (" << board << ") fills the " << picture.width() << " x " << picture.height()
              << " window neither way; ";
    }
    // The longer side is the exact one, the other rounded to a whole pixel.
    if (std::abs(board.width * BOARD_HEIGHT - board.height * BOARD_WIDTH) > std::max(BOARD_WIDTH, BOARD_HEIGHT)) {
        fault << "the board (" << board << ") is not 4:3; ";
    }
    if (std::abs(board.left - (picture.width() - board.right())) > 1 ||
        std::abs(board.top - (picture.height() - board.bottom())) > 1) {
        fault << "the board (" << board << ") is off centre; ";
    }
    // A corner of the board might show the snake or the food, not all four.
    int white_corners = 0;
    for (const auto& [x, y] : {std::pair{board.left, board.top},
                               {board.right() - 1, board.top},
                               {board.left, board.bottom() - 1},
                               {board.right() - 1, board.bottom() - 1}}) {
        white_corners += picture.get(x, y) == BOARD_WHITE ? 1 : 0;
    }
    if (white_corners < 3) {
        fault << "the board's corners are not its white; ";
    }
    return fault.str();
}

// Where a cell of the board lands in a window whose board fills `area`.
Area scaled_cell(const Area& area, Cell cell) {
    const int left = area.left + cell.x() * area.width / BOARD_WIDTH;
    const int top = area.top + cell.y() * area.height / BOARD_HEIGHT;
    return Area{left, top, area.left + (cell.x() + CELL_PIXELS) * area.width / BOARD_WIDTH - left,
                area.top + (cell.y() + CELL_PIXELS) * area.height / BOARD_HEIGHT - top};
}

bool neutral_grey(Rgb colour) { return colour.r == colour.g && colour.g == colour.b && colour.r < 255; }

bool holds(const std::vector<Cell>& cells, Cell cell) {
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

class UnderTilingWindowManager : public RunningGame {
protected:
    // A screen larger than the board, with room for it beside another window.
    static constexpr const char* SCREEN = "1280x1024x24";

    void SetUp() override {
        display.emplace(SCREEN);
        window_manager_.emplace(*display, config_dir_.path());
        game.emplace(game_on(*display, working_directory()));
        window.emplace(display->wait_for_window(GAME_TITLE, 20s, &*game));
        // i3 floats a window whose size hints fix its size, as the game's do.
        ASSERT_EQ(window->size(), (WindowSize{BOARD_WIDTH, BOARD_HEIGHT}));
    }

    void TearDown() override {
        if (other_window_ != 0) {
            XDestroyWindow(display->connection(), other_window_);
            XSync(display->connection(), False);
        }
        RunningGame::TearDown();
    }

    // One i3 command aimed at the game's window, e.g. "floating disable".
    void command_game_window(const std::string& command) {
        const std::string aimed = "[id=" + std::to_string(window->id()) + "] " + command;
        const RunResult result = window_manager_->command(aimed);
        ASSERT_TRUE(result.status.success() && result.output.find("\"success\":true") != std::string::npos)
            << "i3-msg '" << aimed << "': " << result.status << "\n"
            << result.output << result.error;
    }

    WindowSize wait_for_size(const std::function<bool(WindowSize)>& wanted, const std::string& what) {
        WindowSize size;
        const bool reached = poll_until([&] { return wanted(size = window->size()); }, 5s);
        if (!reached) {
            throw HarnessError("the game's window did not become " + what + "; it is " + std::to_string(size.width) +
                               " x " + std::to_string(size.height));
        }
        return size;
    }

    // Opens a plain window of the test's own, which i3 tiles beside the game's.
    void open_other_window() {
        Display* connection = display->connection();
        other_window_ = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 300, 200, 0, 0,
                                            WhitePixel(connection, DefaultScreen(connection)));
        XStoreName(connection, other_window_, "another window");
        XMapWindow(connection, other_window_);
        XSync(connection, False);
    }

    struct ScaledFrame {
        Screenshot picture;
        Area area;
        Board board;
    };

    // The first picture that shows a scaled board laid out as it must be, whose board satisfies
    // `accept`.
    ScaledFrame wait_for_scaled_frame(const std::string& what, const std::function<bool(const Board&)>& accept) {
        std::optional<ScaledFrame> found;
        std::string last_fault;
        try {
            window->wait_for_picture(
                [&](const Screenshot& picture) {
                    last_fault = scaled_layout_fault(picture);
                    if (!last_fault.empty()) {
                        return false;
                    }
                    const Area area = *area_not_in_bars(picture);
                    Board board = read_board(board_inside(picture, area));
                    if (!accept(board)) {
                        return false;
                    }
                    found = ScaledFrame{picture, area, std::move(board)};
                    return true;
                },
                10s, &*game);
        } catch (const HarnessError& failure) {
            throw HarnessError("waiting for " + what + " (last layout fault: " +
                               (last_fault.empty() ? "none" : last_fault) + "): " + failure.what());
        }
        return std::move(*found);
    }

    // The board fills the window's width or height, as the window's shape decides, and every
    // square the board shows stands where its cell lands when scaled, at the scaled size.
    void expect_board_scaled_into(const ScaledFrame& frame, WindowSize size) {
        const bool wide = size.width * BOARD_HEIGHT > size.height * BOARD_WIDTH;
        if (wide) {
            EXPECT_EQ(frame.area.height, size.height) << frame.area;
            EXPECT_NEAR(frame.area.width, size.height * BOARD_WIDTH / BOARD_HEIGHT, 1) << frame.area;
        } else {
            EXPECT_EQ(frame.area.width, size.width) << frame.area;
            EXPECT_NEAR(frame.area.height, size.width * BOARD_HEIGHT / BOARD_WIDTH, 1) << frame.area;
        }
        ASSERT_TRUE(frame.board.head.has_value());
        ASSERT_EQ(frame.board.food.size(), 1u);
        for (const auto& [cell, colour] :
             {std::pair{*frame.board.head, SNAKE_HEAD}, {frame.board.food.front(), FOOD_ORANGE}}) {
            const Area expected = scaled_cell(frame.area, cell);
            const Area around{expected.left - 3, expected.top - 3, expected.width + 6, expected.height + 6};
            const std::optional<Area> shown =
                extent_of(frame.picture, around, [&](int x, int y) { return frame.picture.get(x, y) == colour; });
            ASSERT_TRUE(shown.has_value()) << cell;
            EXPECT_NEAR(shown->left, expected.left, 1) << cell << ": shown " << *shown << ", expected " << expected;
            EXPECT_NEAR(shown->top, expected.top, 1) << cell << ": shown " << *shown << ", expected " << expected;
            EXPECT_NEAR(shown->width, expected.width, 1) << cell << ": shown " << *shown << ", expected " << expected;
            EXPECT_NEAR(shown->height, expected.height, 1) << cell << ": shown " << *shown << ", expected " << expected;
        }
        expect_status_line_scaled(frame);
    }

    // The status line's grey text starts at (10, 10) of the board, scaled, and runs far to the
    // right on one line.
    void expect_status_line_scaled(const ScaledFrame& frame) {
        const double scale = static_cast<double>(frame.area.width) / BOARD_WIDTH;
        const Area corner{frame.area.left, frame.area.top, static_cast<int>(460 * scale), static_cast<int>(60 * scale)};
        const std::optional<Area> ink = extent_of(frame.picture, corner, [&](int x, int y) {
            // The grey of a snake's tail square is no text.
            const Cell cell{static_cast<int>((x - frame.area.left) / scale) / CELL_PIXELS,
                            static_cast<int>((y - frame.area.top) / scale) / CELL_PIXELS};
            return neutral_grey(frame.picture.get(x, y)) && !holds(frame.board.snake, cell);
        });
        ASSERT_TRUE(ink.has_value()) << "no status line in the board's top-left corner";
        const double left = (ink->left - frame.area.left) / scale;
        const double top = (ink->top - frame.area.top) / scale;
        EXPECT_GE(left, 9.0);
        EXPECT_LE(left, 17.0) << "the text should begin at x = 10 of the board";
        EXPECT_GE(top, 9.0);
        EXPECT_LE(top, 25.0) << "the text should begin at y = 10 of the board";
        EXPECT_GT(ink->width / scale, 150) << '"' << oracle::FIRST_STATUS_LINE << "\" is a long line";
        EXPECT_LT(ink->height / scale, 50) << "one line of text";
    }

    // i3's own close request, as its kill binding sends it, ends the game with success.
    void expect_window_manager_closes_the_game() {
        command_game_window("kill");
        const ExitStatus status = game->wait(10s);
        EXPECT_TRUE(status.success()) << status << "\n" << game->standard_error();
    }

    // Members go before the game's: the window manager is killed first.
    TempDir config_dir_;
    std::optional<TilingWindowManager> window_manager_;
    XWindowId other_window_ = 0;
};

TEST_F(UnderTilingWindowManager, TiledLargerThanTheBoardTheWholeBoardShowsScaledAndSteers) {
    command_game_window("floating disable");
    const WindowSize size = wait_for_size([](WindowSize s) { return s.width > BOARD_WIDTH && s.height > BOARD_HEIGHT; },
                                          "larger than the board");

    const ScaledFrame frame =
        wait_for_scaled_frame("the scaled board with the snake and the food",
                              [](const Board& board) { return board.head && board.food.size() == 1; });
    expect_board_scaled_into(frame, size);

    // Steering while tiled: a turn away from the nearer edge, read back from the scaled board.
    const ScaledFrame before = wait_for_scaled_frame("a snake with room ahead and to one side", [](const Board& board) {
        return board.heading && room_ahead(*board.head, *board.heading) > 5 &&
               std::max(room_ahead(*board.head, {board.heading->dy, board.heading->dx}),
                        room_ahead(*board.head, {-board.heading->dy, -board.heading->dx})) > 8;
    });
    const Step heading = *before.board.heading;
    const Step one{heading.dy, heading.dx};
    const Step turn =
        room_ahead(*before.board.head, one) > room_ahead(*before.board.head, one.opposite()) ? one : one.opposite();
    window->press_keys({arrow_key_name(turn)});
    wait_for_scaled_frame("the snake heading " + arrow_key_name(turn),
                          [&](const Board& board) { return board.heading == turn; });

    expect_window_manager_closes_the_game();
}

TEST_F(UnderTilingWindowManager, TiledBesideAnotherWindowTheWholeBoardShowsShrunk) {
    command_game_window("floating disable");
    open_other_window();
    const WindowSize size =
        wait_for_size([](WindowSize s) { return s.width < BOARD_WIDTH; }, "narrower than the board");

    const ScaledFrame frame =
        wait_for_scaled_frame("the shrunken board with the snake and the food",
                              [](const Board& board) { return board.head && board.food.size() == 1; });
    expect_board_scaled_into(frame, size);
    // The snake goes on moving in the narrow window.
    const Cell head = *frame.board.head;
    wait_for_scaled_frame("the snake moved on", [&](const Board& board) { return board.head && *board.head != head; });

    expect_window_manager_closes_the_game();
}

TEST_F(UnderTilingWindowManager, FullscreenScalesTheBoardAndFloatingAgainIsOneToOne) {
    command_game_window("floating disable");
    command_game_window("fullscreen enable");
    const WindowSize size = wait_for_size([](WindowSize s) { return s == WindowSize{1280, 1024}; }, "the whole screen");
    const ScaledFrame frame =
        wait_for_scaled_frame("the fullscreen board with the snake and the food",
                              [](const Board& board) { return board.head && board.food.size() == 1; });
    expect_board_scaled_into(frame, size);

    command_game_window("fullscreen disable");
    wait_for_size([](WindowSize s) { return s != WindowSize{1280, 1024}; }, "tiled again");
    command_game_window("floating enable");
    wait_for_size([](WindowSize s) { return s == WindowSize{BOARD_WIDTH, BOARD_HEIGHT}; }, "800 x 600 again");
    // 1:1 again: the squares on the 20-pixel grid, no bars, and every other pixel the white board
    // or the status line's grey. A frame the game had under way when the size changed may still
    // show the scaled board, bars and all, cut to the new size; the frames after it are drawn at
    // 800 x 600, with neither the bars nor unpainted black anywhere.
    const Screenshot whole = window->wait_for_picture(
        [](const Screenshot& picture) {
            const Board board = read_board(picture);
            if (!board.head || board.food.size() != 1) {
                return false;
            }
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    if (picture.get(x, y) == BARS || picture.get(x, y) == Rgb{0, 0, 0}) {
                        return false;
                    }
                }
            }
            return true;
        },
        10s, &*game);
    const Frame exact{whole, read_board(whole)};
    EXPECT_EQ(pixels_off_the_grid(exact.picture, SNAKE_HEAD), 0);
    EXPECT_EQ(pixels_off_the_grid(exact.picture, FOOD_ORANGE), 0);
    int stray = 0;
    for (int y = 0; y < BOARD_HEIGHT; ++y) {
        for (int x = 0; x < BOARD_WIDTH; ++x) {
            const Rgb pixel = exact.picture.get(x, y);
            const Cell cell{x / CELL_PIXELS, y / CELL_PIXELS};
            const bool square = holds(exact.board.snake, cell) || holds(exact.board.food, cell);
            const bool text = neutral_grey(pixel) && y < 60 && x < 460;
            stray += pixel == BOARD_WHITE || text || square ? 0 : 1;
        }
    }
    EXPECT_EQ(stray, 0) << "pixels that are neither board, text, snake nor food";
    expect_status_line_scaled(ScaledFrame{exact.picture, Area{0, 0, BOARD_WIDTH, BOARD_HEIGHT}, exact.board});

    expect_window_manager_closes_the_game();
}

}  // namespace
}  // namespace e2e
