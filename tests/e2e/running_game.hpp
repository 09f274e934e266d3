// Test fixtures for the end-to-end tests: a private display, and the game running on it with
// its window found.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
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

// The game started from the source tree on the test's display, its window showing.
class RunningGame : public OnVirtualDisplay {
protected:
    void SetUp() override {
        OnVirtualDisplay::SetUp();
        game.emplace(game_on(*display));
        window.emplace(display->wait_for_window(GAME_TITLE, 20s, &*game));
    }

    // A game that plays has nothing to complain about: anything on its standard error (a
    // sanitizer's report, say) fails the test.
    void TearDown() override {
        if (game) {
            EXPECT_EQ(game->standard_error(), "") << "the game's standard error";
        }
    }

    struct Frame {
        Screenshot picture;
        Board board;
    };

    // The first picture whose board satisfies `accept`, with that board. `what` names the
    // awaited state in the failure that a timeout or the game's end raises.
    Frame wait_for_frame(const std::string& what, const std::function<bool(const Board&)>& accept,
                         milliseconds timeout = 10s) {
        Board found;
        try {
            Screenshot picture = window->wait_for_picture(
                [&](const Screenshot& candidate) {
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
            throw HarnessError("waiting for " + what + ": " + failure.what());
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

}  // namespace e2e
