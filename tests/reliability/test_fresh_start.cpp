// Separate starts play separate games: the real random source, in fresh processes, gives each a
// heading and a run of food cells of its own. A source seeded the same on every start, or from a
// clock that several quick starts share, would give them all one game.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "harness.hpp"

namespace {

using namespace std::chrono_literals;

TEST(FreshStart, EveryStartBeginsAGameOfItsOwn) {
    constexpr int STARTS = 5;
    std::vector<std::string> games;
    for (int start = 0; start < STARTS; ++start) {
        const e2e::RunResult result = e2e::run(e2e::LaunchOptions{DOVRANE_FRESH_GAME, {}, {}, {}}, 20s);
        ASSERT_TRUE(result.status.success()) << result.status << "\n" << result.error;
        ASSERT_EQ(e2e::lines_of(result.output).size(), 17U) << result.output;
        games.push_back(result.output);
    }
    // Two honest starts begin alike only when their 32-bit seeds are the same: for five starts, about
    // one chance in 400 million.
    const std::set<std::string> different(games.begin(), games.end());
    EXPECT_EQ(different.size(), games.size()) << "the first start began with:\n" << games.front();
}

}  // namespace
