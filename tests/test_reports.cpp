// The game's failure reports: one line whatever the path they name holds, and SDL's reason
// after what failed, or a reason of the game's own where SDL gives none.
#include "common/sdl_error.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

}  // namespace
