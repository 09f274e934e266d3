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
        {"cannot open the font /home/ana/assets/x.ttf: No such file", "cannot open the font /home/ana/assets/x.ttf: No such file"},
        {"/tmp/new\nline/assets", "/tmp/new\\nline/assets"},
        {"/tmp/a\tb\r\x1b" "c", "/tmp/a\\tb\\x0d\\x1bc"},
        {"/tmp/Spiele für alle", "/tmp/Spiele für alle"},
        {"/tmp/del\x7f" "x", "/tmp/del\\x7fx"},
        {"/tmp/\x01\x1f\x20~", "/tmp/\\x01\\x1f ~"},
    };
    for (const auto& [text, line] : cases) {
        EXPECT_EQ(single_line(text), line) << text;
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
