// Ending the game the ways a player's desktop does: the window manager's close request, and
// SIGTERM (a logout, `kill`). Both are quit requests and end the game with success.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>

#include "running_game.hpp"

namespace e2e {
namespace {

enum class CloseBy { WindowManager, Sigterm };

std::string name_of(CloseBy way) { return way == CloseBy::WindowManager ? "WmDeleteWindow" : "Sigterm"; }
void PrintTo(CloseBy way, std::ostream* out) { *out << name_of(way); }

class ClosingTheGame : public RunningGame, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(ClosingTheGame, EndsWithSuccessAndNoReport) {
    wait_for_board("the snake on the board", [](const Board& board) { return board.head.has_value(); });
    if (GetParam() == CloseBy::WindowManager) {
        ASSERT_TRUE(window->accepts_close_request()) << "a window manager would kill the game instead";
        window->request_close();
    } else {
        game->send_signal(SIGTERM);
    }
    // The turn that reads the request still runs out, perhaps with a one-second crash pause.
    const ExitStatus status = game->wait(10s);
    EXPECT_TRUE(status.success()) << status << "\n" << game->standard_error();
    EXPECT_EQ(game->standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(QuitRequests, ClosingTheGame, ::testing::Values(CloseBy::WindowManager, CloseBy::Sigterm),
                         [](const ::testing::TestParamInfo<CloseBy>& info) { return name_of(info.param); });

}  // namespace
}  // namespace e2e
