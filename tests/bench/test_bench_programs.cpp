// The benchmark programs, each run a few turns long: every one must start, run and end with a
// success status and say what it measured, under X and under SDL's dummy driver. Nothing here
// judges a figure; bench/run does that, on a quiet machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class BenchmarkPrograms : public ::testing::Test {
protected:
    // Run from the source tree, where the programs find the font; on the private display, or on
    // SDL's dummy driver.
    RunResult run_briefly(const std::string& program, const std::vector<std::string>& arguments, bool on_x) {
        EnvironmentChanges environment = display.environment();
        if (!on_x) {
            environment["SDL_VIDEODRIVER"] = "dummy";
        }
        // Under AddressSanitizer the suite preloads its probe ahead of the sanitizer's runtime
        // into the programs it measures, which the runtime refuses unless told that is meant.
        if (const char* sanitizer = std::getenv("ASAN_OPTIONS"); sanitizer != nullptr) {
            environment["ASAN_OPTIONS"] = std::string(sanitizer) + ":verify_asan_link_order=0";
        }
        return run(LaunchOptions{program, arguments, source_directory(), environment}, 240s);
    }

    VirtualDisplay display{"1280x1024x24"};
};

TEST_F(BenchmarkPrograms, EachStartsRunsAFewTurnsAndEndsCleanly) {
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        bool on_x;
        std::string output_begins;  // "" for a program that prints nothing
    };
    const std::vector<Case> cases{
        {DOVRANE_BENCH_FLOOR, {"30"}, true, ""},
        {DOVRANE_BENCH_FLOOR, {"--start-timer", "30"}, false, ""},
        {DOVRANE_BENCH_PACING, {"30", "5"}, true, "speed=30 intervals=5 long_turns=0 mean_us="},
        {DOVRANE_BENCH_PACING, {"30", "5"}, false, "speed=30 intervals=5 long_turns=0 mean_us="},
        {DOVRANE_BENCH_SCALING, {"1", "10"}, true, "scaling driver=x11 rounds=1 frames=10 one_to_one_cpu_us="},
        {DOVRANE_BENCH_SCALING, {"1", "10"}, false, "scaling driver=dummy rounds=1 frames=10 one_to_one_cpu_us="},
        {DOVRANE_BENCH_LENGTHS, {"1", "2"}, true, "length=2 period_ms=181.818 game_cpu_us="},
        {DOVRANE_BENCH_LENGTHS, {"1", "2"}, false, "length=2 period_ms=181.818 game_cpu_us="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.on_x ? " on X" : " on the dummy driver"));
        const RunResult result = run_briefly(c.program, c.arguments, c.on_x);
        EXPECT_TRUE(result.status.success()) << result.status << "\n" << result.error;
        EXPECT_EQ(result.error, "");
        if (c.output_begins.empty()) {
            EXPECT_EQ(result.output, "");
        } else {
            EXPECT_TRUE(result.output.starts_with(c.output_begins)) << result.output;
            // The length sweep says a line for each length and one for the slopes.
            const std::size_t lines = std::string(c.program) == DOVRANE_BENCH_LENGTHS ? 5U : 1U;
            EXPECT_EQ(lines_of(result.output).size(), lines) << result.output;
        }
    }
}

// The suite with every measurement cut to a few turns: the real game, the floors and the pacing
// driver, each with the probe preloaded, under X (natively and through OpenGL) and the dummy driver,
// and the length sweep.
TEST_F(BenchmarkPrograms, TheSuiteRunsEveryMeasurementBrieflyAndEndsCleanly) {
    const TempDir scratch;
    const std::string csv = (scratch.path() / "results.csv").string();
    const RunResult result = run_briefly(DOVRANE_BENCH_SUITE, {"--brief", "--csv", csv}, true);
    ASSERT_TRUE(result.status.success()) << result.status << "\n" << result.error << "\n" << result.output;
    for (const char* row :
         {"Length sweep: CPU per frame", "Length sweep: frame's share of its period",
          "Length sweep: CPU per frame and segment", "Pacing: mean interval", "CPU while playing at 5.5 turns/s",
          "Start-up: exec to first frame", "Frame cost: CPU per turn", "Peak RSS",
          "Framebuffer, OpenGL-backed: CPU per frame", "RSS growth, turn 5 to 50"}) {
        EXPECT_NE(result.output.find(row), std::string::npos) << "no row \"" << row << "\" in:\n" << result.output;
    }
    EXPECT_NE(result.output.find("A brief run: every program started and ended cleanly"), std::string::npos)
        << result.output;
    const std::vector<std::string> written = lines_of(child_process::read_whole_file(csv));
    EXPECT_GT(written.size(), 20U) << "the CSV: a heading and a line a figure";
}

}  // namespace
}  // namespace e2e
