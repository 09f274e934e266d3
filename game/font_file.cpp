// Opening the status line's font from its file's bytes: the file mapped through the operating
// system as a regular file only (map_regular_file, game/system.hpp), then read by SDL2_ttf.
#include "game/font_file.hpp"

#include <climits>
#include <stdexcept>

#include "common/sdl_error.hpp"
#include "game/failure.hpp"

namespace {

// SDL_RWFromConstMem takes no empty block, and SDL2_ttf must still judge an empty file itself,
// with the words it has for every file that holds no font: a stream with nothing in it.
SDL_RWops* empty_stream() {
    SDL_RWops* stream = SDL_AllocRW();
    if (stream == nullptr) {
        return nullptr;
    }
    stream->size = [](SDL_RWops*) -> Sint64 { return 0; };
    stream->seek = [](SDL_RWops*, Sint64 offset, int) -> Sint64 { return offset == 0 ? 0 : -1; };
    stream->read = [](SDL_RWops*, void*, std::size_t, std::size_t) -> std::size_t { return 0; };
    stream->write = [](SDL_RWops*, const void*, std::size_t, std::size_t) -> std::size_t { return 0; };
    stream->close = [](SDL_RWops* self) -> int {
        SDL_FreeRW(self);
        return 0;
    };
    return stream;
}

}  // namespace

// Opening without blocking and insisting on a regular file keeps a named pipe or a device in
// the font's place from stalling the game for ever; anything else SDL2_ttf judges itself.
// The font ships with the game, so a font that cannot be opened means an install that lacks a
// file or holds a damaged one.
MappedFont::MappedFont(const std::string& path) {
    const std::string what_failed = "cannot open the font " + path_in_report(path);
    std::string reason;
    if (!map_regular_file(path, mapping_.bytes, reason)) {
        throw KnownFailure(FailureKind::missing_game_files, what_failed + ": " + reason);
    }
    const FileMapping& file = mapping_.bytes;
    if (file.size > static_cast<std::size_t>(INT_MAX)) {
        throw KnownFailure(FailureKind::missing_game_files, what_failed + ": the file is too large");
    }
    SDL_RWops* stream = file.size == 0 ? empty_stream() : SDL_RWFromConstMem(file.bytes, static_cast<int>(file.size));
    if (stream == nullptr) {
        throw KnownFailure(FailureKind::missing_game_files, SdlError(what_failed).what());
    }
    font_.reset(TTF_OpenFontRW(stream, 1, FONT_POINT_SIZE));  // closes the stream, also on failure
    if (!font_) {
        throw KnownFailure(FailureKind::missing_game_files, SdlError(what_failed).what());
    }
}
