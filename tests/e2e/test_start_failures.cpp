// Starts that cannot work end with a failure status and one line saying why: the font not under
// the working directory (wherever the program file lies), or no display at all. With a display,
// the game waits for the message box with the line to be closed first.
#include <gtest/gtest.h>

#include <filesystem>

#include "failure_report.hpp"
#include "game/asset_path.hpp"
#include "running_game.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const fs::path FONT = FONT_FILE;

// A copy of the game binary with the assets beside it, in a directory of its own.
struct GameCopy {
    WorkingFolderWithAssets home;
    fs::path binary = home.path() / "dovrane";

    GameCopy() {
        fs::copy_file(game_binary(), binary);
        fs::permissions(binary, fs::perms::owner_all);
    }
};

using FontLookup = OnVirtualDisplay;

TEST_F(FontLookup, StartedElsewhereTheGameFailsNamingTheFontUnderItsWorkingDirectory) {
    const TempDir elsewhere;
    const RunResult result = run_closing_report_box(*display, game_on(*display, elsewhere.path()), 15s);
    EXPECT_TRUE(is_one_line_failure_report(result, (elsewhere.path() / FONT).string()));
}

TEST_F(FontLookup, TheReportStaysOnOneLineWhenTheWorkingDirectoryHasALineBreakInItsName) {
    const TempDir parent;
    const fs::path elsewhere = parent.path() / "two\nlines\tand a tab";
    fs::create_directory(elsewhere);
    const RunResult result = run_closing_report_box(*display, game_on(*display, elsewhere), 15s);
    EXPECT_TRUE(
        is_one_line_failure_report(result, parent.path().string() + "/two\\nlines\\tand a tab/" + FONT.string()));
}

TEST_F(FontLookup, AFontBesideTheProgramFileIsNotUsedFromAnotherDirectory) {
    const GameCopy copy;
    ASSERT_TRUE(fs::is_regular_file(copy.home.path() / FONT));
    const TempDir elsewhere;
    LaunchOptions options = game_on(*display, elsewhere.path());
    options.program = copy.binary;

    const RunResult result = run_closing_report_box(*display, options, 15s);
    EXPECT_TRUE(is_one_line_failure_report(result, (elsewhere.path() / FONT).string()));
    EXPECT_EQ(result.error.find(copy.home.path().string()), std::string::npos) << result.error;
}

TEST_F(FontLookup, TheCopiedGameRunsFromItsOwnDirectory) {
    // The control for the test above: the same copy, started where its assets are, plays.
    const GameCopy copy;
    LaunchOptions options = game_on(*display, copy.home.path());
    options.program = copy.binary;
    expect_plays_and_closes(*display, options, [](const Screenshot& picture) {
        const Board board = read_board(picture);
        return board.head && picture.get(0, 0) == BOARD_WHITE;
    });
}

TEST(NoDisplay, TheGameFailsAtOnceInsteadOfRunningUnseen) {
    const TempDir empty_runtime_dir;
    fs::permissions(empty_runtime_dir.path(), fs::perms::owner_all);
    const RunResult result = run(game_without_display(empty_runtime_dir.path()), 15s);
    EXPECT_TRUE(is_one_line_failure_report(result));
}

}  // namespace
}  // namespace e2e
