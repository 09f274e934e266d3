// The frame clock's pacing, run on virtual time.
#include "game/frame_clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/virtual_time.hpp"

using test::VirtualTime;

namespace {

TEST(FrameClock, RoundsThePeriodUpToWholeMilliseconds) {
    const std::vector<std::pair<double, std::uint32_t>> cases{
        {5.5, 182}, {5.75, 174}, {6.0, 167}, {7.5, 134}, {10.0, 100}, {30.0, 34}, {1000.0, 1}, {0.5, 2000},
    };
    for (const auto& [speed, period] : cases) {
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
    EXPECT_EQ(time.delays, (std::vector<std::uint32_t>{100, 100})) << "measured from when the sleep really ended";
    EXPECT_EQ(time.now, 206U);
}

// The tick counter wraps after about 49.7 days of uptime. A turn is measured from its mark to the
// end of its work; each case puts the two on either side of the wrap, or both on one side close
// to it, or across the middle of the counter, where a signed difference changes sign.
TEST(FrameClock, KeepsPacingAcrossTheTickCounterWrapping) {
    struct Case {
        const char* turn;
        std::uint32_t mark;
        std::uint32_t work;  // milliseconds from the mark to the wait
        std::vector<std::uint32_t> delays;
        std::uint32_t mark_after;  // where the next turn is measured from
    };
    // At 10 turns a second the period is 100 ms.
    const std::vector<Case> cases{
        {"short, across the wrap", 0xFFFFFFF5U, 30, {70}, 0x00000059U},
        {"short, ending on the wrap itself", 0xFFFFFFCEU, 50, {50}, 0x00000032U},
        {"short, just before the wrap", 0xFFFFFF00U, 40, {60}, 0xFFFFFF64U},
        {"short, just after the wrap", 0x00000002U, 40, {60}, 0x00000066U},
        {"long, across the wrap", 0xFFFFFFF5U, 300, {}, 0x00000121U},
        {"long, a crash pause across the wrap", 0xFFFFFE00U, 1003, {}, 0x000001EBU},
        {"exactly a period, across the wrap", 0xFFFFFFC0U, 100, {}, 0x00000024U},
        {"long, just before the wrap", 0xFFFFF000U, 250, {}, 0xFFFFF0FAU},
        {"long, just after the wrap", 0x00000001U, 250, {}, 0x000000FBU},
        {"short, across the middle of the counter", 0x7FFFFFF0U, 30, {70}, 0x80000054U},
        {"long, across the middle of the counter", 0x7FFFFFF0U, 400, {}, 0x80000180U},
        {"short, the wait itself crossing the wrap", 0xFFFFFFC0U, 20, {80}, 0x00000024U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        VirtualTime time(c.mark);
        FrameClock clock(time.source());
        time.now += c.work;
        clock.wait(10.0);
        EXPECT_EQ(time.delays, c.delays);
        EXPECT_EQ(time.now, c.mark_after);
        // The next turn is measured from the new mark, on whichever side of the wrap it fell.
        time.delays.clear();
        time.now += 10;
        clock.wait(10.0);
        EXPECT_EQ(time.delays, std::vector<std::uint32_t>{90}) << "the turn after";
    }
}

}  // namespace
