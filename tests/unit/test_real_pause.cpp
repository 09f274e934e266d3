// The blocking pause as the game really takes it, with no stand-in: judged on a monotonic clock,
// every pause lasts at least as long as asked, the crash's second included. Later is harmless on
// a busy machine; sooner would cut the pause that lets the player see the crash.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/platform.hpp"
#include "pieces/snake.hpp"
#include "tests/support.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

double milliseconds_since(steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
}

TEST(RealPause, BlocksAtLeastAsLongAsAsked) {
    for (const long long asked : std::vector<long long>{1, 7, 40, 250}) {
        SCOPED_TRACE(std::to_string(asked) + " ms asked");
        const steady_clock::time_point start = steady_clock::now();
        pause_for(milliseconds(asked));
        EXPECT_GE(milliseconds_since(start), static_cast<double>(asked));
    }
}

TEST(RealPause, ACrashHoldsTheGameForAtLeastASecond) {
    Snake snake = test::straight_snake({780, 100}, RIGHT, 3);
    const steady_clock::time_point start = steady_clock::now();
    snake.move();  // into the right-hand wall
    const double held = milliseconds_since(start);
    ASSERT_EQ(snake.positions, std::vector<Position>{test::CENTRE}) << "the move crashed";
    EXPECT_GE(held, 1000.0);
}

}  // namespace
