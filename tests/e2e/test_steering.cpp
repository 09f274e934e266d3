// Steering with real arrow-key presses: the snake turns the way the key says, and an arrow
// pointing straight back is ignored.
//
// The snake starts in a random direction, so each check first reads the heading off a frame and
// picks its key from it. It waits for a frame with enough room ahead that the snake cannot reach
// the edge before the key takes effect; a snake heading for the edge crashes, restarts in the
// middle after a second, and the wait goes on from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

using Clock = std::chrono::steady_clock;

// A board, and a time no later than its picture was taken.
struct Look {
    Board board;
    Clock::time_point taken_after;
};

// Follows one snake from picture to picture. On a loaded machine, or under an emulator, the
// pictures may come far apart, and between two of them the snake may reach the edge, crash and
// start afresh from the middle, where it could pass for the same snake. A crash freezes the game
// for a second first, the game's own second whatever the load: so a picture shows the snake of
// the one before when it was taken less than a second after that one, at a time when the snake
// had a free cell ahead whichever of `ways` it went. Past that the track is lost, and what the
// picture shows proves nothing either way.
class Track {
public:
    Track(const Look& first, std::vector<Step> ways) : latest_(first), ways_(std::move(ways)) {}

    // Whether `look`, seen by `seen`, still shows the followed snake; it is then the one the next
    // picture is held to.
    bool follows(const Look& look, Clock::time_point seen) {
        if (!lost_ && seen - latest_.taken_after >= CRASH_PAUSE) {
            lost_ = true;
            pictures_too_far_apart_ = true;
        }
        lost_ = lost_ || !std::ranges::all_of(ways_, [&](Step way) { return free_ahead(latest_.board, way); });
        if (!lost_) {
            latest_ = look;
        }
        return !lost_;
    }

    // Whether the track was lost because two pictures came a crash pause or more apart, which
    // says more about the machine's load than about the game.
    bool lost_to_slow_pictures() const { return pictures_too_far_apart_; }

private:
    static constexpr auto CRASH_PAUSE = std::chrono::seconds(1);

    // The cell one step along `way` from the head lies on the board and outside the snake.
    static bool free_ahead(const Board& board, Step way) {
        if (!board.head || room_ahead(*board.head, way) < 1) {
            return false;
        }
        const Cell next{board.head->column + way.dx, board.head->row + way.dy};
        return std::ranges::find(board.snake, next) == board.snake.end();
    }

    Look latest_;
    std::vector<Step> ways_;
    bool lost_ = false;
    bool pictures_too_far_apart_ = false;
};

class Steering : public RunningGame {
protected:
    // The first board that `accept` takes, with when it was taken.
    Look look(const std::string& what, const std::function<bool(const Board&)>& accept) {
        Clock::time_point asked = Clock::now();
        Clock::time_point taken_after;
        Board board = wait_for_board(what, [&](const Board& candidate) {
            const Clock::time_point seen = Clock::now();
            taken_after = asked;
            asked = seen;  // the next picture is asked for after this one is seen
            return accept(candidate);
        });
        return Look{std::move(board), taken_after};
    }

    // The first board that `accept` takes, as long as `track` follows the snake into it; none
    // once the track is lost.
    std::optional<Board> follow(Track& track, const std::string& what, const std::function<bool(const Board&)>& accept,
                                milliseconds timeout) {
        Clock::time_point asked = Clock::now();
        bool followed = true;
        const Board board = wait_for_board(
            what,
            [&](const Board& candidate) {
                const Clock::time_point seen = Clock::now();
                followed = track.follows(Look{candidate, asked}, seen);
                asked = seen;
                return !followed || accept(candidate);
            },
            timeout);
        if (!followed) {
            tries_lost_to_slow_pictures += track.lost_to_slow_pictures() ? 1 : 0;
            return std::nullopt;
        }
        return board;
    }

    // Tries whose track was lost because the pictures came too far apart: where every try was, the
    // machine was too busy to tell anything of the game.
    int tries_lost_to_slow_pictures = 0;
};

TEST_F(Steering, ArrowKeysTurnTheSnakeAllFourWays) {
    std::set<std::string> keys_used;
    // A key pressed for a turn that is tried again may not have been read yet, and would then
    // turn the snake under the next one; it has been, once the snake has moved this often since.
    int moves_until_the_last_key_is_read = 0;
    for (int turn = 0; turn < 24 && keys_used.size() < 4; ++turn) {
        std::optional<Cell> last_head;
        int moves = 0;
        const Look seen_before = look("a snake with room ahead", [&](const Board& board) {
            moves += board.head && last_head && *board.head != *last_head ? 1 : 0;
            last_head = board.head ? board.head : last_head;
            return moves >= moves_until_the_last_key_is_read && board.heading &&
                   room_ahead(*board.head, *board.heading) > LATE_MOVES + 1;
        });
        const Board& before = seen_before.board;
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

        // From here on the snake goes its old way or its new one, and is followed picture by
        // picture; where the track is lost, the key is tried again.
        Track snake(seen_before, {heading, turn_to});
        window->press_keys({arrow_key_name(turn_to)});
        moves_until_the_last_key_is_read = MOVES_AFTER_THE_KEY_ARRIVED + 1;
        // How late the turn may come is counted in the moves seen once the key is at the server, not
        // in time, which a loaded machine stretches; a snake that reached the edge first is tried
        // again.
        const std::optional<Board> arrived =
            follow(snake, "the snake after the key", [](const Board& board) { return board.head.has_value(); }, 10s);
        if (!arrived) {
            continue;
        }
        const int late_limit = cells_along(from, *arrived->head, heading) + MOVES_AFTER_THE_KEY_ARRIVED;
        const bool off_both_lines = cells_along(from, *arrived->head, turn_to) != 0 && arrived->heading != turn_to &&
                                    arrived->heading != turn_to.opposite();
        if (late_limit >= room_ahead(from, heading) || late_limit < MOVES_AFTER_THE_KEY_ARRIVED || off_both_lines) {
            continue;
        }
        // Two moves the new way, after no more late ones the old way than that. The snake is
        // followed until it has made them or has gone somewhere else.
        const auto late = [&](const Board& board) { return cells_along(from, *board.head, heading); };
        const auto across = [&](const Board& board) { return cells_along(from, *board.head, turn_to); };
        const auto still_turning = [&](const Board& board) {
            if (!board.heading) {
                return true;
            }
            return late(board) >= 0 && late(board) <= late_limit &&
                   ((across(board) == 0 && *board.heading == heading) ||
                    (across(board) == 1 && *board.heading == turn_to));
        };
        const std::optional<Board> after = follow(
            snake, "the snake at " + describe(before) + " to turn " + arrow_key_name(turn_to),
            [&](const Board& board) { return !still_turning(board); }, 5s);
        if (!after) {
            continue;
        }
        ASSERT_TRUE(after->heading == turn_to && across(*after) >= 2 && late(*after) >= 0 && late(*after) <= late_limit)
            << "the snake at " << describe(before) << " did not turn " << arrow_key_name(turn_to) << " within "
            << late_limit << " moves: " << describe(*after);
        // The turn holds: the next move goes on along the new line, where there is room for one.
        if (room_ahead(*after->head, turn_to) > 0) {
            const std::optional<Board> next = follow(
                snake, "the snake at " + describe(*after) + " to go on " + arrow_key_name(turn_to),
                [&](const Board& board) { return board.head && *board.head != *after->head; }, 5s);
            if (!next) {
                continue;
            }
            EXPECT_EQ(next->heading, turn_to) << describe(*next);
            EXPECT_EQ(late(*next), late(*after)) << "the snake left its new line: " << describe(*next);
        }
        keys_used.insert(arrow_key_name(turn_to));
        moves_until_the_last_key_is_read = 0;
    }
    if (keys_used.size() < 4 && tries_lost_to_slow_pictures > 0) {
        GTEST_SKIP() << "turned " << keys_used.size() << " ways of 4; " << tries_lost_to_slow_pictures
                     << " tries lost the snake because pictures came a second or more apart (a loaded machine)";
    }
    EXPECT_EQ(keys_used, (std::set<std::string>{"Up", "Down", "Left", "Right"}));
}

TEST_F(Steering, ArrowPointingBackIsIgnored) {
    constexpr int MOVES_AFTER_PRESS = 3;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const Look seen_before = look("a snake with room ahead", [](const Board& board) {
            return board.heading && room_ahead(*board.head, *board.heading) > LATE_MOVES + MOVES_AFTER_PRESS + 2;
        });
        const Board& before = seen_before.board;
        const Step heading = *before.heading;
        const Cell from = *before.head;
        const Step across{heading.dy, heading.dx};

        Track snake(seen_before, {heading});
        window->press_keys({arrow_key_name(heading.opposite())});
        // Every turn after this picture has seen the key.
        const std::optional<Board> pressed =
            follow(snake, "the snake after the key", [](const Board& board) { return board.head.has_value(); }, 10s);
        if (!pressed) {
            continue;
        }
        const Cell start = *pressed->head;
        ASSERT_EQ(cells_along(from, start, across), 0) << "the snake left its line at once";

        // Followed until it has gone on far enough, or has gone anywhere but on.
        const std::optional<Board> later = follow(
            snake,
            "the snake at " + describe(before) + " to go on " + arrow_key_name(heading) + " after " +
                arrow_key_name(heading.opposite()),
            [&](const Board& board) {
                return board.head &&
                       (cells_along(start, *board.head, heading) >= MOVES_AFTER_PRESS ||
                        cells_along(start, *board.head, heading) < 0 || cells_along(from, *board.head, across) != 0);
            },
            5s);
        if (!later) {
            continue;
        }
        EXPECT_EQ(later->heading, heading) << describe(*later);
        EXPECT_EQ(cells_along(from, *later->head, across), 0)
            << "the snake must stay on its line: " << describe(*later);
        EXPECT_GE(cells_along(start, *later->head, heading), MOVES_AFTER_PRESS) << describe(*later);
        return;
    }
    if (tries_lost_to_slow_pictures > 0) {
        GTEST_SKIP() << "the snake could not be followed in any of 8 tries; " << tries_lost_to_slow_pictures
                     << " lost it because pictures came a second or more apart (a loaded machine)";
    }
    FAIL() << "the snake could not be followed from the key on in any of 8 tries";
}

}  // namespace
}  // namespace e2e
