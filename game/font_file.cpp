// Opening the status line's font file: through the operating system as a regular file only
// (open_regular_file, game/system.hpp), then by SDL2_ttf.
#include "game/font_file.hpp"

#include <cstdio>
#include <stdexcept>

#include "common/sdl_error.hpp"
#include "game/failure.hpp"
#include "game/system.hpp"

// Opening without blocking and insisting on a regular file keeps a named pipe or a device in
// the font's place from stalling the game for ever; anything else SDL2_ttf judges itself.
// The font ships with the game, so a font that cannot be opened means an install that lacks a
// file or holds a damaged one.
FontPtr open_font(const std::string& path) {
    const std::string what_failed = "cannot open the font " + path_in_report(path);
    std::string reason;
    std::FILE* file = open_regular_file(path, reason);
    if (file == nullptr) {
        throw KnownFailure(FailureKind::missing_game_files, what_failed + ": " + reason);
    }
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (stream == nullptr) {
        std::fclose(file);
        throw KnownFailure(FailureKind::missing_game_files, SdlError(what_failed).what());
    }
    FontPtr font(TTF_OpenFontRW(stream, 1, FONT_POINT_SIZE));  // closes the stream, also on failure
    if (!font) {
        throw KnownFailure(FailureKind::missing_game_files, SdlError(what_failed).what());
    }
    return font;
}
