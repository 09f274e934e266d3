// The game's failure reports: one line whatever the path they name holds, and SDL's reason
// after what failed, or a reason of the game's own where SDL gives none.
#include "common/sdl_error.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/failure.hpp"
#include "game/font_file.hpp"
#include "game/system.hpp"
#include "tests/support.hpp"

namespace {

TEST(FailureReport, StaysOnOneLineWhateverThePathHolds) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"cannot open the font /home/ana/assets/x.ttf: No such file",
         "cannot open the font /home/ana/assets/x.ttf: No such file"},
        {"/tmp/new\nline/assets", "/tmp/new\\nline/assets"},
        {"/tmp/a\tb\r\x1b"
         "c",
         "/tmp/a\\tb\\x0d\\x1bc"},
        {"/tmp/Spiele für alle", "/tmp/Spiele für alle"},
        {"/tmp/del\x7f"
         "x",
         "/tmp/del\\x7fx"},
        {"/tmp/\x01\x1f\x20~", "/tmp/\\x01\\x1f ~"},
    };
    for (const auto& [text, line] : cases) {
        EXPECT_EQ(single_line(text), line) << text;
    }
}

// Widths of ten letters, and the breaks a message box gets for each line.
TEST(FailureReport, BreaksIntoLinesForAMessageBoxAfterASpaceOrSlashWhereOneLeavesTheLineHalfFull) {
    struct Case {
        std::string line;
        std::string lines;
    };
    const std::vector<Case> cases{
        {"", ""},
        {"short", "short"},
        {"ten letter", "ten letter"},                                    // exactly the width: whole
        {"cannot open the font", "cannot \nopen the \nfont"},            // after the last space that fits
        {"/home/ana/x/assets/y.ttf", "/home/ana/\nx/assets/\ny.ttf"},    // after the last slash that fits
        {"abcdefghijklmnopqrstuvwxy", "abcdefghij\nklmnopqrst\nuvwxy"},  // no space at all: within the word
        {"ab cdefghijklmno", "ab cdefghi\njklmno"},                      // a space in the first half is no break
        {"abcd efghijklm", "abcd \nefghijklm"},                          // one at the half is
        {"f\xC3\xBCr f\xC3\xBCnf \xC3\xA9l\xC3\xA8ves",
         "f\xC3\xBCr f\xC3\xBCnf \n\xC3\xA9l\xC3\xA8ves"},  // letters, not bytes
        // eleven three-byte letters (日本語 three times, then 日本): ten, then one, none of them cut
        {"\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5\u672C",
         "\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E\u65E5\n\u672C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(broken_into_lines(c.line, 10), c.lines) << c.line;
    }
}

TEST(FailureReport, NamesWhatFailedThenSdlsReason) {
    SDL_SetError("no such thing");
    EXPECT_STREQ(SdlError("cannot open the window").what(), "cannot open the window: no such thing");
}

TEST(FailureReport, NeverEndsInAnEmptyReason) {
    for (const char* silent : {"", " ", "\n"}) {
        SCOPED_TRACE(std::string("SDL's text: \"") + silent + "\"");
        SDL_SetError("%s", silent);
        EXPECT_STREQ(SdlError("cannot present the frame").what(),
                     "cannot present the frame: the media library gave no reason");
        EXPECT_STREQ(SdlError("cannot get the window's drawing surface", "the driver has none").what(),
                     "cannot get the window's drawing surface: the driver has none");
    }
}

// The box's first sentence, by the kind of failure: what a player can do, or what failed.
TEST(FailureReport, TheBoxLeadsWithASentenceForTheKindOfFailureThenTheReportAsItStands) {
    struct Case {
        FailureKind kind;
        std::string report;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {FailureKind::missing_game_files, "dovrane: cannot open the font /opt/x/assets/f.ttf: No such file",
         "Dovrane's files are incomplete or damaged. Please reinstall the game."},
        {FailureKind::no_display, "dovrane: cannot open the window: no display found",
         "Dovrane needs a graphical desktop to run, and it found none."},
        {FailureKind::other, "dovrane: cannot get the window's drawing surface: the driver has none",
         "Dovrane had to stop because it cannot get the window's drawing surface."},
        {FailureKind::other, "dovrane: cannot present the frame",
         "Dovrane had to stop because it cannot present the frame."},
        {FailureKind::other, "dovrane: std::bad_alloc", "Dovrane had to stop because of an error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(sentence_for_player(c.kind, c.report), c.sentence);
        EXPECT_EQ(report_box_text(c.kind, c.report, 0), c.sentence + "\n\n" + c.report);
    }
    // For a box that does not wrap, both broken into lines, the report still whole when joined.
    EXPECT_EQ(report_box_text(FailureKind::no_display, "dovrane: cannot open the window: x", 40),
              "Dovrane needs a graphical desktop to \nrun, and it found none.\n\ndovrane: cannot open the window: x");
}

TEST(FailureReport, AFontThatCannotBeOpenedIsMissingGameFilesAnyOtherFailureIsOfNoKnownKind) {
    const std::filesystem::path nowhere = test::make_scratch_folder("dovrane-no-font-kind") / "none.ttf";
    try {
        const MappedFont font(utf8_string(nowhere));
        ADD_FAILURE() << "a font that is not there must not open";
    } catch (const std::exception& failure) {
        EXPECT_EQ(kind_of(failure), FailureKind::missing_game_files) << failure.what();
    }
    std::filesystem::remove(nowhere.parent_path());
    EXPECT_EQ(kind_of(KnownFailure(FailureKind::no_display, "x")), FailureKind::no_display);
    EXPECT_EQ(kind_of(std::runtime_error("cannot x: y")), FailureKind::other);
}

// A report names a path in the platform's own form: on Windows with backslashes throughout, the
// relative part that resource_path appends as written included.
TEST(FailureReport, NamesAPathInThePlatformsOwnForm) {
#ifdef _WIN32
    EXPECT_EQ(path_in_report("C:\\Games\\dovrane\\assets/NanumGothicCoding-Bold.ttf"),
              "C:\\Games\\dovrane\\assets\\NanumGothicCoding-Bold.ttf");
    EXPECT_EQ(path_in_report("Z:/tmp/Spiele f\xC3\xBCr alle/a/b.ttf"), "Z:\\tmp\\Spiele f\xC3\xBCr alle\\a\\b.ttf");
#else
    EXPECT_EQ(path_in_report("/opt/dovrane/assets/NanumGothicCoding-Bold.ttf"),
              "/opt/dovrane/assets/NanumGothicCoding-Bold.ttf");
    EXPECT_EQ(path_in_report("/tmp/back\\slash/f\xC3\xBCr.ttf"), "/tmp/back\\slash/f\xC3\xBCr.ttf");
#endif
}

}  // namespace
