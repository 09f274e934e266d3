// Test fixtures for the end-to-end tests: a private display, and the game running on it with
// its window found (started from the source tree or from a folder of its own); and the check
// that a game started some other way plays and closes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "board.hpp"
#include "harness.hpp"

namespace e2e {

using namespace std::chrono_literals;

// A private X server for each test.
class OnVirtualDisplay : public ::testing::Test {
protected:
    void SetUp() override { display.emplace(); }

    std::optional<VirtualDisplay> display;
};

// The game started on the test's display from working_directory(), the source tree unless a
// fixture says otherwise, its window showing.
class RunningGame : public OnVirtualDisplay {
protected:
    void SetUp() override {
        OnVirtualDisplay::SetUp();
        game.emplace(game_on(*display, working_directory()));
        window.emplace(display->wait_for_window(GAME_TITLE, 20s, &*game));
    }

    // A game that plays has nothing to complain about: anything on its standard error (a
    // sanitizer's report, say) fails the test, unless the test expects a report there. The game
    // is then stopped, before whatever folder it was started from goes.
    void TearDown() override {
        if (game && standard_error_must_stay_empty) {
            EXPECT_EQ(game->standard_error(), "") << "the game's standard error";
        }
        window.reset();
        game.reset();
    }

    virtual std::filesystem::path working_directory() const { return source_directory(); }

    bool standard_error_must_stay_empty = true;

    struct Frame {
        Screenshot picture;
        Board board;
    };

    // The first picture whose board satisfies `accept`, with that board. `what` names the
    // awaited state in the failure that a timeout or the game's end raises.
    Frame wait_for_frame(const std::string& what, const std::function<bool(const Board&)>& accept,
                         milliseconds timeout = 10s) {
        Board found;
        std::optional<Screenshot> last;
        try {
            Screenshot picture = window->wait_for_picture(
                [&](const Screenshot& candidate) {
                    last = candidate;
                    Board board = read_board(candidate);
                    if (!accept(board)) {
                        return false;
                    }
                    found = std::move(board);
                    return true;
                },
                timeout, &*game);
            return Frame{std::move(picture), std::move(found)};
        } catch (const HarnessError& failure) {
            throw HarnessError("waiting for " + what + ": " + failure.what() +
                               (last ? "; the last one shows " + describe_board(*last) : ""));
        }
    }

    Board wait_for_board(const std::string& what, const std::function<bool(const Board&)>& accept,
                         milliseconds timeout = 10s) {
        return wait_for_frame(what, accept, timeout).board;
    }

    // Members go in reverse order: the game is killed (if still running) before its display.
    std::optional<Process> game;
    std::optional<AppWindow> window;
};

// The same game started from a folder of its own with a copy of the assets, whose font a test
// may break, swap or remove.
class RunningGameInItsOwnFolder : public RunningGame {
protected:
    std::filesystem::path working_directory() const override { return home.path(); }

    const WorkingFolderWithAssets home;
};

// Starts the game from `options`, waits up to `start` for its window and then for a frame that
// `playing` accepts, closes the window as a window manager would and expects a clean end: a
// success status and nothing on standard error. A game under an emulator or Wine takes longer to
// start than a native one.
inline void expect_plays_and_closes(VirtualDisplay& display, const LaunchOptions& options,
                                    const std::function<bool(const Screenshot&)>& playing,
                                    std::chrono::milliseconds start = 20s) {
    Process game(options);
    const AppWindow window = display.wait_for_window(GAME_TITLE, start, &game);
    window.wait_for_picture(playing, 10s, &game);
    window.request_close();
    const ExitStatus status = game.wait(10s);
    EXPECT_TRUE(status.success()) << status << "\nstandard error:\n" << game.standard_error();
    EXPECT_EQ(game.standard_error(), "");
}

}  // namespace e2e
