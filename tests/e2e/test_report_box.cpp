// A failure met by a player who has no console: the game that cannot go on shows its one-line
// report in a message box of its own and waits until the player closes it, with a key or the
// window manager's close request; then it ends with its failure status and the same line on
// standard error. Started from a terminal, the line there is all, and no box holds the terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "failure_report.hpp"
#include "running_game.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The report of a game started where no font lies under its working directory.
std::string missing_font_report(const fs::path& working_directory) {
    return "dovrane: cannot open the font " + working_directory.string() +
           "/assets/NanumGothicCoding-Bold.ttf: No such file or directory\n";
}

// The colours the box is drawn in.
constexpr Rgb BOX_TEXT{209, 207, 205};
constexpr Rgb BOX_BUTTON_BORDER{140, 135, 129};

// The first row of the box's button, or -1 when there is none.
int button_top(const Screenshot& box) {
    for (int y = 0; y < box.height(); ++y) {
        for (int x = 0; x < box.width(); ++x) {
            if (box.get(x, y) == BOX_BUTTON_BORDER) {
                return y;
            }
        }
    }
    return -1;
}

bool has_text(const Screenshot& box, int y) {
    for (int x = 0; x < box.width(); ++x) {
        if (box.get(x, y) == BOX_TEXT) {
            return true;
        }
    }
    return false;
}

// How many lines of text the box shows above its button: bands of rows with text in them.
int text_lines(const Screenshot& box) {
    int lines = 0;
    bool in_line = false;
    for (int y = 0; y < button_top(box); ++y) {
        const bool text = has_text(box, y);
        lines += text && !in_line ? 1 : 0;
        in_line = text;
    }
    return lines;
}

// Whether the box shows a line of text right across it above its button, as a report of a
// hundred letters makes it: text pixels from its left tenth to its right tenth.
bool shows_a_line_across(const Screenshot& box) {
    int left = box.width();
    int right = -1;
    for (int y = 0; y < button_top(box); ++y) {
        for (int x = 0; x < box.width(); ++x) {
            if (box.get(x, y) == BOX_TEXT) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right >= 0 && left < box.width() / 10 && right >= box.width() * 9 / 10;
}

struct BoxAnswer {
    std::string name;
    std::function<void(const AppWindow& box)> close;

    friend void PrintTo(const BoxAnswer& answer, std::ostream* out) { *out << answer.name; }
};

class ReportBox : public ::testing::TestWithParam<BoxAnswer> {
protected:
    VirtualDisplay display;  // 1024 x 768
};

TEST_P(ReportBox, ShowsTheReportUntilClosedThenTheGameEndsWithItsFailureAndTheSameLine) {
    const TempDir elsewhere;  // no font under it
    Process game(game_on(display, elsewhere.path()));

    const AppWindow box = wait_for_report_box(display, game, 20s);
    EXPECT_EQ(display.find_windows(GAME_TITLE).size(), 1u) << "the game's own window is still showing";
    box.wait_for_picture(shows_a_line_across, 10s, &game);
    EXPECT_FALSE(game.wait_for_exit(1s).has_value()) << "the game ended with its report still showing";
    EXPECT_TRUE(box.accepts_close_request()) << "a window manager would kill the box instead";

    GetParam().close(box);
    const ExitStatus status = game.wait(10s);
    EXPECT_TRUE(poll_until([&] { return display.find_windows(GAME_TITLE).empty(); }, 5s))
        << "the box outlives the game";
    EXPECT_TRUE(is_one_line_failure_report({status, game.standard_output(), game.standard_error()}));
    EXPECT_EQ(game.standard_error(), missing_font_report(elsewhere.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReportBox,
    ::testing::Values(BoxAnswer{"ReturnKey", [](const AppWindow& box) { box.press_keys({"Return"}); }},
                      BoxAnswer{"EscapeKey", [](const AppWindow& box) { box.press_keys({"Escape"}); }},
                      BoxAnswer{"CloseRequest", [](const AppWindow& box) { box.request_close(); }}),
    [](const auto& info) { return info.param.name; });

// What the box says, read back from what it draws: first a sentence for the kind of failure,
// then the report exactly as on standard error (broken into lines where it is long), then its
// OK button.
struct FailureOfAKind {
    std::string name;
    std::function<void(const WorkingFolderWithAssets& home)> break_files;
    std::string sentence;

    friend void PrintTo(const FailureOfAKind& kind, std::ostream* out) { *out << kind.name; }
};

class ReportBoxText : public ::testing::TestWithParam<FailureOfAKind> {
protected:
    VirtualDisplay display;
};

TEST_P(ReportBoxText, LeadsWithASentenceForTheKindOfFailureThenTheReportAsOnStandardError) {
    const WorkingFolderWithAssets home;
    GetParam().break_files(home);
    DrawnText drawn(display);
    Process game(game_on(display, home.path()));

    const AppWindow box = wait_for_report_box(display, game, 20s);
    std::vector<std::string> lines;
    poll_until(
        [&] {
            lines = drawn.lines_in(box);
            return lines.size() >= 3 && lines.back() == "OK";
        },
        10s);
    // The game's own names, as its window has them, so that a task bar puts the box with it.
    EXPECT_TRUE(poll_until([&] { return box.wm_class().size() == 2 && box.net_wm_pid().has_value(); }, 5s));
    EXPECT_EQ(box.wm_class(), (std::vector<std::string>{"org.dovrane.Dovrane", "org.dovrane.Dovrane"}));
    EXPECT_EQ(box.net_wm_pid(), game.pid());
    box.press_keys({"Return"});
    const ExitStatus status = game.wait(10s);
    ASSERT_TRUE(is_one_line_failure_report({status, game.standard_output(), game.standard_error()}));

    ASSERT_GE(lines.size(), 3u) << "the box wrote: " << testing::PrintToString(lines);
    EXPECT_EQ(lines.front(), GetParam().sentence);
    std::string report;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 100u) << lines[i];
        report += lines[i];
    }
    EXPECT_EQ(report + "\n", game.standard_error());
    EXPECT_EQ(lines.back(), "OK");
}

const std::string REINSTALL = "Dovrane's files are incomplete or damaged. Please reinstall the game.";

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReportBoxText,
    ::testing::Values(
        FailureOfAKind{"FontMissing", [](const WorkingFolderWithAssets& home) { fs::remove(home.font()); }, REINSTALL},
        FailureOfAKind{"FontNoFont",
                       [](const WorkingFolderWithAssets& home) { std::ofstream(home.font()) << "no font at all\n"; },
                       REINSTALL},
        FailureOfAKind{"FontAFolder",
                       [](const WorkingFolderWithAssets& home) {
                           fs::remove(home.font());
                           fs::create_directory(home.font());
                       },
                       REINSTALL}),
    [](const auto& info) { return info.param.name; });

// A quit request while the box waits (a logout, `kill`) ends the game at once, as it would end a
// game that plays, and the box goes with it; the report is on standard error by then.
TEST_F(ReportBox, AQuitRequestWhileItWaitsEndsTheGame) {
    const TempDir elsewhere;
    Process game(game_on(display, elsewhere.path()));
    wait_for_report_box(display, game, 20s);
    game.send_signal(SIGTERM);
    const std::optional<ExitStatus> status = game.wait_for_exit(10s);
    ASSERT_TRUE(status.has_value()) << "SIGTERM does not end a game that shows its report";
    EXPECT_EQ(status->signal, SIGTERM) << *status;
    EXPECT_TRUE(poll_until([&] { return display.find_windows(GAME_TITLE).empty(); }, 5s))
        << "the box stays on the screen after the game has ended";
    EXPECT_EQ(game.standard_error(), missing_font_report(elsewhere.path()));
}

// A path of six hundred letters in the report: the box grows with its text, but never wider
// than the screen, the report broken into lines there.
TEST(ReportBoxOfALongReport, FitsTheScreenWithTheReportInLines) {
    VirtualDisplay display;  // 1024 x 768
    const TempDir parent;
    fs::path elsewhere = parent.path();
    for (const char letter : {'a', 'b', 'c'}) {
        elsewhere /= std::string(200, letter);
    }
    fs::create_directories(elsewhere);
    Process game(game_on(display, elsewhere));

    const AppWindow box = wait_for_report_box(display, game, 20s);
    const WindowSize size = box.size();
    EXPECT_LE(size.width, 1024);
    EXPECT_LE(size.height, 768);
    // Only a window wholly on the screen can be captured.
    box.wait_for_picture([](const Screenshot& picture) { return text_lines(picture) >= 7; }, 10s, &game);
    box.press_keys({"Return"});
    game.wait(10s);
    EXPECT_EQ(game.standard_error(), missing_font_report(elsewhere)) << "the report on standard error is one line";
}

// The font gone while the game plays: its window goes, and the box comes in its place.
using ReportBoxDuringPlay = RunningGameInItsOwnFolder;

TEST_F(ReportBoxDuringPlay, ComesInPlaceOfTheGamesWindowAndTheGameEndsOnceItIsClosed) {
    standard_error_must_stay_empty = false;  // the report goes there
    wait_for_board("the snake on the board", [](const Board& board) { return board.head.has_value(); });
    fs::remove(home.font());

    const AppWindow box = wait_for_report_box(*display, *game, 10s);
    EXPECT_EQ(display->find_windows(GAME_TITLE).size(), 1u) << "the game's own window is still showing";
    box.press_keys({"Return"});
    const ExitStatus status = game->wait(10s);
    EXPECT_TRUE(is_one_line_failure_report({status, game->standard_output(), game->standard_error()}));
    EXPECT_EQ(game->standard_error(), missing_font_report(home.path()));
}

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char letter : text) {
        quoted += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
    }
    return quoted + "'";
}

using ReportOnATerminal = OnVirtualDisplay;

TEST_F(ReportOnATerminal, IsTheLineThereAndNoBoxHoldsTheTerminal) {
    const TempDir elsewhere;
    LaunchOptions options = game_on(*display, elsewhere.path());
    // script(1) runs the game on a terminal of its own, standard error included, and copies
    // what the game writes there to its own standard output.
    options.arguments = {"--quiet",  "--return",  "--echo",
                         "never",    "--command", "exec " + shell_quoted(game_binary().string()),
                         "/dev/null"};
    options.program = "script";
    Process game(options);

    // A box would keep the game waiting until this wait ran out.
    const std::optional<ExitStatus> status = game.wait_for_exit(15s);
    ASSERT_TRUE(status.has_value()) << "the game is still running, with " << display->find_windows(GAME_TITLE).size()
                                    << " windows named " << GAME_TITLE << " showing";
    EXPECT_TRUE(status->exited && status->code != 0) << *status;
    std::string terminal = game.standard_output();
    std::erase(terminal, '\r');  // the terminal ends its lines with CR LF
    EXPECT_EQ(terminal, missing_font_report(elsewhere.path()));
    EXPECT_EQ(game.standard_error(), "");
}

}  // namespace
}  // namespace e2e
