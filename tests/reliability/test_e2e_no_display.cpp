// No display the game can reach, in the ways a desktop session can lack one: a DISPLAY naming a
// server that is not running or is not a display name at all, a Wayland socket that is not
// there, no runtime directory, a video driver variable set but empty. Each ends the game at
// once with its report and a failure status, instead of a game running on in a window nobody
// can see.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.hpp"
#include "status_line_match.hpp"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct MissingDisplay {
    std::string name;
    e2e::EnvironmentChanges environment;  // over the environment of a game with no display
    // Lines that SDL's libraries may print on their own before the game's report.
    bool library_lines_allowed = false;
    friend void PrintTo(const MissingDisplay& display, std::ostream* out) { *out << display.name; }
};

// An X display number whose socket does not exist, so no server can answer there.
std::string unused_display() {
    for (int number = 4242;; ++number) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) return ":" + std::to_string(number);
    }
}

class NoReachableDisplay : public ::testing::TestWithParam<MissingDisplay> {};

TEST_P(NoReachableDisplay, EndsTheGameAtOnceWithTheReport) {
    const e2e::TempDir runtime_dir;
    fs::permissions(runtime_dir.path(), fs::perms::owner_all);
    e2e::LaunchOptions options = e2e::game_without_display(runtime_dir.path());
    for (const auto& [name, value] : GetParam().environment) options.environment[name] = value;

    e2e::RunResult result = e2e::run(options, 20s);
    if (GetParam().library_lines_allowed) {
        // Only the game's own line, the last one, is held to the rule.
        const std::vector<std::string> lines = e2e::lines_of(result.error);
        if (!lines.empty()) result.error = lines.back() + "\n";
    }
    EXPECT_TRUE(is_one_line_failure_report(result));
}

INSTANTIATE_TEST_SUITE_P(
    NoDisplay, NoReachableDisplay,
    ::testing::Values(MissingDisplay{"DisplayWithNoServer", {{"DISPLAY", unused_display()}}},
                      MissingDisplay{"DisplayThatIsNoName", {{"DISPLAY", "no display here"}}},
                      MissingDisplay{"EmptyDisplay", {{"DISPLAY", ""}}},
                      MissingDisplay{"WaylandSocketMissing", {{"WAYLAND_DISPLAY", "wayland-42"}}},
                      // Set but empty, as some launchers leave it: no driver chosen, SDL's own pick.
                      MissingDisplay{"EmptyVideoDriver", {{"SDL_VIDEODRIVER", ""}}},
                      // The Wayland client library complains about the missing directory itself.
                      MissingDisplay{"NoRuntimeDirectory", {{"XDG_RUNTIME_DIR", std::nullopt}}, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace reliability
