// The frame clock's pacing, run on virtual time.
#include "game/frame_clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "virtual_time.hpp"

using test::VirtualTime;

namespace {

// At speed 5.5 a period is 1000 / 5.5 = 181.8 ms, so 182; at 10.0 it is exactly 100 and gains
// nothing.
TEST(FrameClock, RoundsThePeriodUpToWholeMilliseconds) {
    const std::vector<std::pair<double, std::uint32_t>> cases{
        {5.5, 182}, {5.75, 174}, {6.0, 167}, {7.5, 134}, {10.0, 100}, {30.0, 34}, {1000.0, 1}, {0.5, 2000},
    };
    for (const auto& [speed, period] : cases) {
        // A fresh clock for each case: no time has passed since its mark, so the delay is the
        // whole period.
        VirtualTime time;
        FrameClock clock(time.source());
        clock.wait(speed);
        EXPECT_EQ(time.delays, std::vector<std::uint32_t>{period}) << speed;
    }
}

TEST(FrameClock, SleepsOnlyForWhatIsLeftOfThePeriod) {
    VirtualTime time;
    time.now = 5000;
    FrameClock clock(time.source());  // the first turn is measured from here
    time.now += 40;                   // the turn's own work
    clock.wait(10.0);
    // The period is 100 ms and 40 are spent, which leaves 60 and ends the turn at 5000 + 40 + 60.
    EXPECT_EQ(time.delays, std::vector<std::uint32_t>{60});
    EXPECT_EQ(time.now, 5100U);
}

TEST(FrameClock, ALongTurnIsFollowedAtOnceAndTheLostTimeIsNotMadeUp) {
    VirtualTime time;
    FrameClock clock(time.source());
    time.now += 1000 + 3;  // a crash pause
    clock.wait(5.5);
    EXPECT_TRUE(time.delays.empty());
    time.now += 2;
    clock.wait(5.5);
    // The overlong turn moved the mark to its own end, so only the 2 ms since then count: 182 - 2
    // = 180.
    EXPECT_EQ(time.delays, std::vector<std::uint32_t>{180}) << "a full period from the end of the long turn";

    time.delays.clear();
    time.now += 182;  // exactly one period of work: no sleep at all
    clock.wait(5.5);
    EXPECT_TRUE(time.delays.empty());
}

TEST(FrameClock, TakesTheNewMarkAfterTheDelay) {
    VirtualTime time;
    time.oversleep = 3;
    FrameClock clock(time.source());
    clock.wait(10.0);
    clock.wait(10.0);
    // Each sleep takes 103 ms; a mark set at the planned end would make the second delay 97.
    EXPECT_EQ(time.delays, (std::vector<std::uint32_t>{100, 100})) << "measured from when the sleep really ended";
    EXPECT_EQ(time.now, 206U);
}

TEST(FrameClock, KeepsPacingAcrossTheTickCounterWrapping) {
    VirtualTime time;
    time.now = 0xFFFFFFFFU - 10;
    FrameClock clock(time.source());
    // The counter goes from 2^32 - 11 to 19; unsigned subtraction still gives 30 elapsed, leaving
    // 70 of the 100.
    time.now += 30;  // wraps
    clock.wait(10.0);
    EXPECT_EQ(time.delays, std::vector<std::uint32_t>{70});
}

}  // namespace
