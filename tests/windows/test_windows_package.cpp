// The Windows package as a player meets it, as far as Wine shows it: unpacked under a folder
// whose name has a space and a letter outside ASCII, dovrane.exe started under Wine from another
// directory on a private X server with a window manager. It plays in its 800 x 600 window, ends
// with status 0 on the window manager's close request, and without its font reports the failure
// on standard error and in a message box that the player closes.
//
// The zip comes from DOVRANE_WINDOWS_ZIP and the Wine prefix from WINEPREFIX, both set by
// scripts/check.d/82-windows.sh, which builds the zip and makes the prefix first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "board.hpp"
#include "failure_report.hpp"
#include "harness.hpp"
#include "running_game.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Wine starts its own services on a game's first start in a prefix, which takes a while.
constexpr milliseconds WINE_START = 60s;

std::string required_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw HarnessError(std::string(name) + " is not set: run these checks through scripts/check.d/82-windows.sh");
    }
    return value;
}

RunResult run_command(const std::vector<std::string>& command, const EnvironmentChanges& environment = {}) {
    return run(LaunchOptions{command.front(), {command.begin() + 1, command.end()}, {}, environment}, 120s);
}

// The Windows form of a path on this machine, as Wine shows the Linux file system (drive Z:).
std::string wine_path(const fs::path& linux_path) {
    std::string text = "Z:" + linux_path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// The standard error of a Windows program ends its lines with CR LF.
std::string without_carriage_returns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The subsystem field of a Windows program's header: which kind of program Windows starts.
constexpr int WINDOWS_GUI = 2;
int pe_subsystem(const fs::path& program) {
    const std::string bytes = child_process::read_whole_file(program);
    auto number = [&](std::size_t at, int size) {
        if (at + size > bytes.size()) {
            throw HarnessError(program.string() + " is too short for a Windows program");
        }
        int value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
        }
        return value;
    };
    const auto header = static_cast<std::size_t>(number(0x3c, 4));
    if (bytes.compare(header, 4, std::string("PE\0\0", 4)) != 0) {
        throw HarnessError(program.string() + " has no PE header");
    }
    // After the signature, the 20-byte file header; the subsystem lies 68 bytes into the
    // optional header that follows.
    return number(header + 4 + 20 + 68, 2);
}

class WindowsPackage : public ::testing::Test {
protected:
    void SetUp() override {
        zip_ = fs::absolute(required_variable("DOVRANE_WINDOWS_ZIP"));
        ASSERT_TRUE(fs::is_regular_file(zip_)) << zip_;
        required_variable("WINEPREFIX");
        display.emplace();
        window_manager.emplace(*display, scratch.path());
        folder = unpack(scratch.path() / "D\xC3\xB8 vrane");
        // A working directory whose font file is no font: a game that looked there would fail.
        elsewhere = scratch.path() / "elsewhere";
        fs::create_directories(elsewhere / "assets");
        std::ofstream(elsewhere / "assets/NanumGothicCoding-Bold.ttf") << "not a font\n";
    }

    // Wine's own processes (its server, its desktop) outlive the game for a while; each test
    // ends them, so that the next one starts Wine afresh on its own display.
    void TearDown() override {
        game.reset();
        run_command({"/usr/lib/wine/wineserver", "-k"});
        run_command({"/usr/lib/wine/wineserver", "-w"});
    }

    // dovrane.exe under Wine, on the test's display, from a directory of its own.
    LaunchOptions game_under_wine() const {
        return LaunchOptions{DOVRANE_WINE_RUN, {(folder / "dovrane.exe").string()}, elsewhere, display->environment()};
    }

    std::optional<VirtualDisplay> display;
    TempDir scratch;
    fs::path folder;  // the unpacked package
    fs::path elsewhere;
    std::optional<TilingWindowManager> window_manager;
    std::optional<Process> game;

private:
    fs::path unpack(const fs::path& into) const {
        fs::create_directories(into);
        const RunResult unpacked = run_command({"unzip", "-q", zip_.string(), "-d", into.string()});
        if (!unpacked.status.success()) {
            throw HarnessError("cannot unpack the zip: " + unpacked.status.describe() + "\n" + unpacked.error);
        }
        const fs::path top = into / zip_.stem();
        if (!fs::is_regular_file(top / "dovrane.exe")) {
            throw HarnessError("the zip does not unpack into " + top.string() + " with dovrane.exe in it");
        }
        return top;
    }

    fs::path zip_;
};

TEST_F(WindowsPackage, HoldsTheGameItsLibrariesFontLicencesAndNote) {
    for (const char* file : {"dovrane.exe", "SDL2.dll", "SDL2_ttf.dll", "assets/NanumGothicCoding-Bold.ttf", "LICENSE",
                             "OFL.txt", "README.txt", "licenses/SDL2.txt", "licenses/SDL2_ttf.txt",
                             "licenses/FreeType.txt", "licenses/debian-sources.txt"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    }
    // Which Debian revision of each library's source the DLLs were built from.
    const std::string sources = child_process::read_whole_file(folder / "licenses/debian-sources.txt");
    for (const char* source : {"  libsdl2 2.26.5+dfsg-", "  libsdl2-ttf 2.20.1+dfsg-", "  freetype 2.12.1+dfsg-"}) {
        EXPECT_NE(sources.find(source), std::string::npos) << source << " in:\n" << sources;
    }
    // The compiler's own libraries are inside the program, not beside it.
    std::vector<std::string> dlls;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".dll") {
            dlls.push_back(entry.path().filename().string());
        }
    }
    std::sort(dlls.begin(), dlls.end());
    EXPECT_EQ(dlls, (std::vector<std::string>{"SDL2.dll", "SDL2_ttf.dll"}));
    EXPECT_EQ(pe_subsystem(folder / "dovrane.exe"), WINDOWS_GUI) << "Windows would open a console window with the game";
}

// A frame of the game as it plays: the 800 x 600 white board with the whole cast, head and
// neck (so the snake has moved), the food and the status line in the font found beside
// dovrane.exe, every square on the grid.
bool shows_the_game_playing(const Screenshot& picture) {
    if (picture.width() != 800 || picture.height() != 600 || !shows_status_line(picture)) {
        return false;
    }
    const Board board = read_board(picture);
    if (!board.head || !board.neck || board.food.size() != 1 || pixels_off_the_grid(picture, FOOD_ORANGE) != 0 ||
        pixels_off_the_grid(picture, SNAKE_HEAD) != 0) {
        return false;
    }
    int white = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            white += picture.get(x, y) == BOARD_WHITE ? 1 : 0;
        }
    }
    return white > 800 * 600 * 9 / 10;  // white but for the snake, the food and the text
}

// The window is found by its caption, Dovrane; the close request is the window manager's, and
// the game must end with status 0 and nothing on standard error.
TEST_F(WindowsPackage, PlaysFromAnotherDirectoryAndEndsWithStatusZeroOnTheCloseRequest) {
    expect_plays_and_closes(*display, game_under_wine(), shows_the_game_playing);
}

TEST_F(WindowsPackage, AMissingFontIsReportedOnStandardErrorAndInAMessageBoxThatThePlayerCloses) {
    fs::remove(folder / "assets/NanumGothicCoding-Bold.ttf");
    game.emplace(game_under_wine());
    const bool reported = poll_until([&] { return game->standard_error().ends_with("\n"); }, WINE_START);
    ASSERT_TRUE(reported) << "no report on standard error; the game is "
                          << (game->running() ? "still running" : game->exit_status()->describe());

    // The game window is gone by now; the one window left with the game's name is the box,
    // which keeps the game waiting until the player answers it.
    AppWindow box = display->wait_for_window(GAME_TITLE, 20s, &*game);
    EXPECT_NE(box.size(), (WindowSize{800, 600})) << "the game's own window is still showing";
    EXPECT_TRUE(game->running()) << "the game did not wait for the message box to be closed";
    box.press_keys({"Return"});
    const ExitStatus status = game->wait(30s);

    const RunResult result{status, game->standard_output(), without_carriage_returns(game->standard_error())};
    EXPECT_TRUE(is_one_line_failure_report(
        result, "cannot open the font " + wine_path(folder) + "\\assets/NanumGothicCoding-Bold.ttf"));
}

}  // namespace
}  // namespace e2e
