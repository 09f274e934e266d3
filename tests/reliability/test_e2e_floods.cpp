// Floods of real input to the running game: thousands of key presses (arrows, with and without
// modifiers, and other keys) and pointer moves sent through the X server as fast as it takes
// them. The game keeps playing at its own pace, and a close request in the middle of a flood
// still ends it cleanly.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board.hpp"
#include "running_game.hpp"
#include "status_line_match.hpp"

namespace reliability {
namespace {

using namespace std::chrono_literals;

// xdotool's key command takes the rest of its command line, so a flood is a series of
// commands: `keys` key strokes in bursts of 500, each burst followed by 50 pointer moves.
std::vector<std::vector<std::string>> flood_commands(int keys, unsigned seed) {
    static const std::vector<std::string> key_names{"Up",        "Down",     "Left", "Right", "shift+Up",
                                                    "ctrl+Left", "alt+Down", "a",    "space", "Escape",
                                                    "KP_Up",     "Return",   "q"};
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> key(0, key_names.size() - 1);
    std::uniform_int_distribution<int> x(0, 799), y(0, 599);
    std::vector<std::vector<std::string>> commands;
    for (int sent = 0; sent < keys; sent += 500) {
        std::vector<std::string> strokes{"key", "--delay", "0"};
        for (int i = sent; i < std::min(keys, sent + 500); ++i) strokes.push_back(key_names[key(random)]);
        commands.push_back(std::move(strokes));
        std::vector<std::string> moves;
        for (int j = 0; j < 50; ++j) {
            moves.insert(moves.end(), {"mousemove", std::to_string(x(random)), std::to_string(y(random))});
        }
        commands.push_back(std::move(moves));
    }
    return commands;
}

// The floods go to whichever window has the focus, so the game's window gets it first.
class InputFloodEndToEnd : public e2e::RunningGameInItsOwnFolder {
protected:
    void SetUp() override {
        e2e::RunningGameInItsOwnFolder::SetUp();
        window->focus();
    }

    e2e::LaunchOptions xdotool(const std::vector<std::string>& arguments) const {
        return e2e::LaunchOptions{"xdotool", arguments, {}, {{"DISPLAY", display->name()}}};
    }
};

TEST_F(InputFloodEndToEnd, FiveThousandKeyStrokesAndPointerMovesNeitherStallNorEndTheGame) {
    for (const std::vector<std::string>& command : flood_commands(5'000, 1)) {
        const e2e::RunResult sent = e2e::run(xdotool(command), 60s);
        ASSERT_TRUE(sent.status.success()) << sent.error;
    }
    ASSERT_TRUE(game->running()) << game->standard_error();

    // Turns go on at the game's pace: within a few turns (and at most one crash pause) the
    // board shows a move, and the status line is still written. The wait fails the test when
    // no such frame comes in time or the game ends.
    const e2e::Board board = e2e::read_board(window->capture());
    EXPECT_NO_THROW(window->wait_for_picture(
        [&](const e2e::Screenshot& picture) {
            const e2e::Board now = e2e::read_board(picture);
            return now.head && now.head != board.head && status_line_match(picture, shipped_font()) >= 0.98;
        },
        3s, &*game));

    window->request_close();
    const e2e::ExitStatus status = game->wait(10s);
    EXPECT_TRUE(status.success()) << status << "\n" << game->standard_error();
    EXPECT_EQ(game->standard_error(), "");
}

// The close request reaches the X server between two floods, so the game's queue holds keys,
// the close request, then more keys, whatever its turns make of them.
TEST_F(InputFloodEndToEnd, ACloseRequestInTheMiddleOfAFloodEndsTheGameCleanly) {
    const std::vector<std::vector<std::string>> commands = flood_commands(4'000, 2);
    const std::size_t half = commands.size() / 2;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (i == half) window->request_close();
        const e2e::RunResult sent = e2e::run(xdotool(commands[i]), 60s);
        ASSERT_TRUE(sent.status.success()) << sent.error;
    }

    const e2e::ExitStatus status = game->wait(10s);
    EXPECT_TRUE(status.success()) << status << "\n" << game->standard_error();
    EXPECT_EQ(game->standard_error(), "");
}

}  // namespace
}  // namespace reliability
