// Opening the font file through the operating system: the one place of the game that is written
// for POSIX systems.
#include "game/font_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/sdl_error.hpp"

namespace {

[[noreturn]] void font_failure(const std::string& path, const std::string& reason) {
    throw std::runtime_error("cannot open the font " + path + ": " + reason);
}

}  // namespace

// Opening without blocking and insisting on a regular file keeps a named pipe or a device in
// the font's place from stalling the game for ever; anything else SDL2_ttf judges itself.
FontPtr open_font(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        font_failure(path, std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        font_failure(path, "not a regular file");
    }
    FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) {
        ::close(descriptor);
        font_failure(path, std::strerror(errno));
    }
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (stream == nullptr) {
        std::fclose(file);
        throw SdlError("cannot open the font " + path);
    }
    FontPtr font(TTF_OpenFontRW(stream, 1, FONT_POINT_SIZE));  // closes the stream, also on failure
    if (!font) {
        throw SdlError("cannot open the font " + path);
    }
    return font;
}
