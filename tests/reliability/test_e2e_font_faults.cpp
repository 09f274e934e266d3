// The status line's font going wrong, met as a player meets it: the real game in a real window,
// started over a broken font, or playing while the font is swapped, removed or spoilt. Every
// fault ends the game with its one-line report and a failure status - never a crash, an abort or
// a hang - once the message box with the report is closed, and a good font swapped in shows from
// the next frame while the game goes on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "board.hpp"
#include "running_game.hpp"
#include "status_line_match.hpp"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double SAME_LINE = 0.98;  // share of the line's pixels a frame must show exactly
constexpr double OTHER_LINE = 0.5;  // at most this much of another font's line ever matches

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << file;
}

using child_process::read_whole_file;

std::string random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// Where the font's tables that every renderer needs end first: the middle of the one that lies
// last in the file. A copy cut there has all of its structure but not all of its data.
std::size_t middle_of_last_required_table(const std::string& font) {
    const std::vector<std::string> required{"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp"};
    std::size_t cut = 0;
    const std::uint32_t tables = big_endian(font, 4, 2);
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t entry = 12 + 16 * i;
        const std::string tag = font.substr(entry, 4);
        if (std::find(required.begin(), required.end(), tag) == required.end()) continue;
        const std::uint32_t offset = big_endian(font, entry + 8, 4);
        const std::uint32_t length = big_endian(font, entry + 12, 4);
        cut = std::max<std::size_t>(cut, offset + length / 2);
    }
    return cut;
}

struct BrokenFont {
    std::string name;
    std::function<void(const fs::path& font)> spoil;

    friend void PrintTo(const BrokenFont& font, std::ostream* out) { *out << font.name; }
};

void truncate_to(const fs::path& font, std::size_t size) {
    const std::string whole = read_whole_file(shipped_font());
    ASSERT_LT(size, whole.size());
    write_file(font, whole.substr(0, size));
}

const std::vector<BrokenFont>& broken_fonts() {
    static const std::vector<BrokenFont> cases{
        {"Empty", [](const fs::path& font) { write_file(font, ""); }},
        {"CutAfterItsHeader", [](const fs::path& font) { truncate_to(font, 12); }},
        {"CutInsideItsTableDirectory", [](const fs::path& font) { truncate_to(font, 100); }},
        {"CutAfterOneKibibyte", [](const fs::path& font) { truncate_to(font, 1024); }},
        {"CutHalfway", [](const fs::path& font) { truncate_to(font, fs::file_size(shipped_font()) / 2); }},
        {"CutInsideItsLastRequiredTable",
         [](const fs::path& font) {
             truncate_to(font, middle_of_last_required_table(read_whole_file(shipped_font())));
         }},
        {"RandomBytes", [](const fs::path& font) { write_file(font, random_bytes(64 * 1024, 1)); }},
        {"RandomBytesBehindATrueTypeHeader",
         [](const fs::path& font) {
             // The version and table count of a real TrueType font, then noise where the table
             // directory and the tables should be.
             write_file(font, std::string("\x00\x01\x00\x00\x00\x0e\x00\x80\x00\x03\x00\x60", 12) +
                                  random_bytes(256 * 1024, 2));
         }},
        {"ADirectory",
         [](const fs::path& font) {
             fs::create_directory(font);
             write_file(font / "inside.ttf", read_whole_file(shipped_font()));
         }},
        {"AnEndlessDevice", [](const fs::path& font) { fs::create_symlink("/dev/zero", font); }},
    };
    return cases;
}

class BrokenFontAtStart : public ::testing::TestWithParam<BrokenFont> {};

TEST_P(BrokenFontAtStart, EndsTheGameWithTheOneLineReportAndAFailureStatus) {
    e2e::VirtualDisplay display;
    const WorkingFolderWithAssets home;
    fs::remove(home.font());
    GetParam().spoil(home.font());
    if (HasFatalFailure()) return;

    const e2e::RunResult result = e2e::run_closing_report_box(display, e2e::game_on(display, home.path()), 20s);
    EXPECT_TRUE(is_one_line_failure_report(result, home.font().string()));
}

INSTANTIATE_TEST_SUITE_P(FontFaults, BrokenFontAtStart, ::testing::ValuesIn(broken_fonts()),
                         [](const auto& info) { return info.param.name; });

// A named pipe with no writer blocks whoever opens it for reading until a writer comes.
TEST(FontFaults, ANamedPipeInPlaceOfTheFontEndsTheGameWithTheReport) {
    e2e::VirtualDisplay display;
    const WorkingFolderWithAssets home;
    fs::remove(home.font());
    ASSERT_EQ(mkfifo(home.font().c_str(), 0644), 0);

    e2e::Process game(e2e::game_on(display, home.path()));
    const std::optional<e2e::ExitStatus> status = e2e::wait_for_exit_closing_report_box(display, game, 10s);
    ASSERT_TRUE(status.has_value()) << "the game hangs opening a named pipe as its font";
    EXPECT_TRUE(
        is_one_line_failure_report({*status, game.standard_output(), game.standard_error()}, home.font().string()));
}

// Root reads every file whatever its mode, so the check runs the game as the unprivileged
// user `nobody` when the tests run as root.
TEST(FontFaults, AFontTheGameMayNotReadEndsTheGameWithTheReport) {
    e2e::VirtualDisplay display;
    const WorkingFolderWithAssets home;
    e2e::LaunchOptions options = e2e::game_on(display, home.path());
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root and setpriv is missing";
        // The unprivileged user needs its own copy of the game in a directory it may enter.
        fs::permissions(home.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        const fs::path binary = home.path() / "dovrane";
        fs::copy_file(e2e::game_binary(), binary);
        fs::permissions(binary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", binary.string()};
        options.program = "/usr/bin/setpriv";

        // The control: with the font readable the game must play as that user, or this machine
        // cannot run the check at all.
        e2e::Process control(options);
        try {
            e2e::AppWindow window = display.wait_for_window(e2e::GAME_TITLE, 20s, &control);
            window.request_close();
            control.wait(10s);
        } catch (const e2e::HarnessError& failure) {
            GTEST_SKIP() << "the game cannot run as the user nobody here: " << failure.what();
        }
    }
    fs::permissions(home.font(), fs::perms::none);
    if (std::ifstream(home.font()).good() && geteuid() != 0) {
        GTEST_SKIP() << "this user can still read a file of mode 000 (a capability?)";
    }

    const e2e::RunResult result = e2e::run_closing_report_box(display, options, 20s);
    EXPECT_TRUE(is_one_line_failure_report(result, home.font().string()));
}

// The game started over the shipped font in a private directory, its first lines shown.
class FontDuringPlay : public e2e::RunningGameInItsOwnFolder {
protected:
    void SetUp() override {
        e2e::RunningGameInItsOwnFolder::SetUp();
        window->wait_for_picture(
            [](const e2e::Screenshot& picture) { return status_line_match(picture, shipped_font()) >= SAME_LINE; }, 10s,
            &*game);
    }
};

TEST_F(FontDuringPlay, AnotherTrueTypeFontSwappedInShowsOnTheNextFramesAndTheGameGoesOn) {
    const e2e::Screenshot before = window->capture();
    ASSERT_LT(status_line_match(before, other_font()), OTHER_LINE) << "the two fonts write alike";

    home.swap_font_for(other_font());
    const e2e::Screenshot after = window->wait_for_picture(
        [](const e2e::Screenshot& picture) { return status_line_match(picture, other_font()) >= SAME_LINE; }, 5s,
        &*game);
    EXPECT_LT(status_line_match(after, shipped_font()), OTHER_LINE);

    // Still playing: the snake moves on (or restarts from the centre after a crash). The wait
    // fails the test when no such frame comes in time or the game ends.
    const e2e::Board board = e2e::read_board(after);
    ASSERT_TRUE(board.head.has_value());
    EXPECT_NO_THROW(window->wait_for_picture(
        [&](const e2e::Screenshot& picture) {
            const e2e::Board now = e2e::read_board(picture);
            return now.head && *now.head != *board.head && status_line_match(picture, other_font()) >= SAME_LINE;
        },
        5s, &*game));

    window->request_close();
    const e2e::ExitStatus status = game->wait(10s);
    EXPECT_TRUE(status.success()) << status << "\n" << game->standard_error();
    EXPECT_EQ(game->standard_error(), "");
}

struct FontLoss {
    std::string name;
    std::function<void(const WorkingFolderWithAssets& home)> apply;

    friend void PrintTo(const FontLoss& loss, std::ostream* out) { *out << loss.name; }
};

class FontLostDuringPlay : public FontDuringPlay, public ::testing::WithParamInterface<FontLoss> {};

// The next frame opens the font anew and fails: within one turn, or one crash pause, the game
// ends with the report.
TEST_P(FontLostDuringPlay, EndsTheGameAtTheNextFrameWithTheReport) {
    standard_error_must_stay_empty = false;  // the report goes there
    GetParam().apply(home);
    const std::optional<e2e::ExitStatus> status = e2e::wait_for_exit_closing_report_box(*display, *game, 5s);
    ASSERT_TRUE(status.has_value()) << "the game goes on without its font";
    EXPECT_TRUE(
        is_one_line_failure_report({*status, game->standard_output(), game->standard_error()}, home.font().string()));
}

INSTANTIATE_TEST_SUITE_P(
    FontFaults, FontLostDuringPlay,
    ::testing::Values(FontLoss{"Removed", [](const WorkingFolderWithAssets& home) { fs::remove(home.font()); }},
                      FontLoss{"ReplacedByAnEmptyFile",
                               [](const WorkingFolderWithAssets& home) {
                                   write_file(home.path() / "empty", "");
                                   home.swap_font_for(home.path() / "empty");
                               }},
                      FontLoss{"ReplacedByRandomBytes",
                               [](const WorkingFolderWithAssets& home) {
                                   write_file(home.path() / "noise", random_bytes(64 * 1024, 3));
                                   home.swap_font_for(home.path() / "noise");
                               }},
                      FontLoss{"ItsFolderRemoved",
                               [](const WorkingFolderWithAssets& home) { fs::remove_all(home.path() / "assets"); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace reliability
