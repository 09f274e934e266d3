// Steering with real arrow-key presses: the snake turns the way the key says, and an arrow
// pointing straight back is ignored.
//
// The snake starts in a random direction, so each check first reads the heading off a frame and
// picks its key from it. It waits for a frame with enough room ahead that the snake cannot reach
// the edge before the key takes effect; a snake heading for the edge crashes, restarts in the
// middle after a second, and the wait goes on from there.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "running_game.hpp"

namespace e2e {
namespace {

// Room the snake is given ahead of it when a key is chosen: the frame was already on screen when
// captured, and xdotool takes a moment to start, so it may make a few more moves its old way.
constexpr int LATE_MOVES = 4;
// Moves the old way after a picture taken once the key has reached the X server: the game reads
// it at its next turn, so at most the move being made and the one not yet on screen.
constexpr int MOVES_AFTER_THE_KEY_ARRIVED = 2;

std::string describe(const Board& board) {
    std::ostringstream text;
    if (board.head) {
        text << "head " << *board.head;
    } else {
        text << "no single head";
    }
    if (board.heading) {
        text << ", heading " << *board.heading;
    }
    return text.str();
}

TEST_F(RunningGame, ArrowKeysTurnTheSnakeAllFourWays) {
    std::set<std::string> keys_used;
    for (int turn = 0; turn < 16 && keys_used.size() < 4; ++turn) {
        const Board before = wait_for_board("a snake with room ahead", [](const Board& board) {
            return board.heading && room_ahead(*board.head, *board.heading) > LATE_MOVES + 1;
        });
        const Step heading = *before.heading;
        const Cell from = *before.head;

        // Of the two turns, one not made yet if it has room, else the roomier one.
        const Step one{heading.dy, heading.dx};
        const Step other = one.opposite();
        auto fresh_with_room = [&](Step step) {
            return !keys_used.contains(arrow_key_name(step)) && room_ahead(from, step) >= 6;
        };
        Step turn_to = room_ahead(from, one) >= room_ahead(from, other) ? one : other;
        if (fresh_with_room(one)) {
            turn_to = one;
        } else if (fresh_with_room(other)) {
            turn_to = other;
        }
        ASSERT_TRUE(turn_to.perpendicular_to(heading));

        window->press_keys({arrow_key_name(turn_to)});
        // How late the turn may come is counted in the moves seen once the key is at the server, not
        // in time, which a loaded machine stretches; a snake that reached the edge first is tried
        // again.
        const Board arrived =
            wait_for_board("the snake after the key", [](const Board& board) { return board.head.has_value(); });
        const int late_limit = cells_along(from, *arrived.head, heading) + MOVES_AFTER_THE_KEY_ARRIVED;
        const bool off_both_lines = cells_along(from, *arrived.head, turn_to) != 0 && arrived.heading != turn_to &&
                                    arrived.heading != turn_to.opposite();
        if (late_limit >= room_ahead(from, heading) || late_limit < MOVES_AFTER_THE_KEY_ARRIVED || off_both_lines) {
            continue;
        }
        // Two moves the new way, after no more late ones the old way than that.
        const Board after = wait_for_board(
            "the snake at " + describe(before) + " to turn " + arrow_key_name(turn_to),
            [&](const Board& board) {
                if (!board.heading || *board.heading != turn_to) {
                    return false;
                }
                const int late = cells_along(from, *board.head, heading);
                return cells_along(from, *board.head, turn_to) >= 2 && late >= 0 && late <= late_limit;
            },
            5s);
        // The turn holds: the next move goes on along the new line, where there is room for one.
        if (room_ahead(*after.head, turn_to) > 0) {
            const int late = cells_along(from, *after.head, heading);
            const Board next = wait_for_board(
                "the snake at " + describe(after) + " to go on " + arrow_key_name(turn_to),
                [&](const Board& board) { return board.head && *board.head != *after.head; }, 5s);
            EXPECT_EQ(next.heading, turn_to) << describe(next);
            EXPECT_EQ(cells_along(from, *next.head, heading), late)
                << "the snake left its new line: " << describe(next);
        }
        keys_used.insert(arrow_key_name(turn_to));
    }
    EXPECT_EQ(keys_used, (std::set<std::string>{"Up", "Down", "Left", "Right"}));
}

TEST_F(RunningGame, ArrowPointingBackIsIgnored) {
    constexpr int MOVES_AFTER_PRESS = 3;
    const Board before = wait_for_board("a snake with room ahead", [](const Board& board) {
        return board.heading && room_ahead(*board.head, *board.heading) > LATE_MOVES + MOVES_AFTER_PRESS + 2;
    });
    const Step heading = *before.heading;
    const Cell from = *before.head;

    window->press_keys({arrow_key_name(heading.opposite())});
    // Every turn after this picture has seen the key.
    const Board pressed =
        wait_for_board("the snake after the key", [](const Board& board) { return board.head.has_value(); });
    const Cell start = *pressed.head;
    ASSERT_EQ(cells_along(from, start, Step{heading.dy, heading.dx}), 0) << "the snake left its line at once";

    const Board later = wait_for_board(
        "the snake at " + describe(before) + " to go on " + arrow_key_name(heading) + " after " +
            arrow_key_name(heading.opposite()),
        [&](const Board& board) { return board.head && cells_along(start, *board.head, heading) >= MOVES_AFTER_PRESS; },
        5s);
    EXPECT_EQ(later.heading, heading) << describe(later);
    EXPECT_EQ(cells_along(from, *later.head, Step{heading.dy, heading.dx}), 0)
        << "the snake must stay on its line: " << describe(later);
}

}  // namespace
}  // namespace e2e
