// What the package checks share: the packages under test, named by the environment, the tarball's
// architecture, running a command, and the fixture that gives each check a private X server and
// unpacks the tarball. The checks themselves are one file per fixture: test_tarball.cpp,
// test_bare_root.cpp, test_deb.cpp and test_menu_script.cpp.
//
// The packages come from DOVRANE_PACKAGE_TARBALL and DOVRANE_PACKAGE_DEB, set by
// scripts/check.d/50-packages.sh, which builds them first. Installing the .deb needs root. The
// bare root's check (BareDebianRoot) runs from scripts/check.d/52-bare-root.sh, which makes the
// root and names it in DOVRANE_BARE_ROOT; entering it needs root too.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "board.hpp"
#include "failure_report.hpp"
#include "game/asset_path.hpp"
#include "running_game.hpp"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const fs::path FONT = FONT_FILE;

// The package file that the environment variable names; throws when it names none.
fs::path package_from(const char* variable);

// What the checks need to know of the tarball's processor, by the name its file carries
// ("dovrane-1.0.0-linux-aarch64.tar.gz"): Debian's folder for its libraries and the name of the
// loader that its programs ask the system for.
struct TarballArchitecture {
    std::string name;
    std::string multiarch;
    std::string loader;
    std::string processor;  // as the tarball's note names it to a player
};

TarballArchitecture tarball_architecture();

RunResult run_command(const std::vector<std::string>& command, milliseconds timeout = 120s);
std::string describe(const RunResult& result);
void expect_contains(const std::string& text, const std::vector<std::string>& parts, const std::string& what);
// The value of `key` in the [Desktop Entry] group of a desktop file, "" when absent.
std::string desktop_value(const std::string& entry, const std::string& key);

class PackageChecks : public ::testing::Test {
protected:
    void SetUp() override { display.emplace(); }

    LaunchOptions start(const fs::path& program, const fs::path& working_directory) const {
        return LaunchOptions{program, {}, working_directory, display->environment()};
    }

    // Starts the game, waits for a frame with the status line, closes the window as a window
    // manager would, and expects a clean end.
    void expect_plays_and_closes(const LaunchOptions& options) {
        e2e::expect_plays_and_closes(*display, options, shows_status_line);
    }

    // Starts the game and expects it to fail with the one-line report naming `font_path` (once
    // the message box with the report is closed).
    void expect_fails_naming(const LaunchOptions& options, const fs::path& font_path) {
        EXPECT_TRUE(is_one_line_failure_report(run_closing_report_box(*display, options, 15s), font_path.string()));
    }

    // Unpacks the tarball into `into` and returns the one folder it made.
    static fs::path unpack_tarball(const fs::path& into);

    std::optional<VirtualDisplay> display;
};

}  // namespace e2e
