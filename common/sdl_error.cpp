// Builds the one-line failure report from SDL's error text.
#include "common/sdl_error.hpp"

#include <SDL.h>

#include <string_view>

namespace {

std::string reason(const std::string& if_silent) {
    const char* text = SDL_GetError();
    const bool said_something = text != nullptr && std::string_view(text).find_first_not_of(" \t\r\n") != std::string_view::npos;
    return said_something ? std::string(text) : if_silent;
}

}  // namespace

SdlError::SdlError(const std::string& what_failed, const std::string& reason_if_silent)
    : std::runtime_error(what_failed + ": " + reason(reason_if_silent)) {}

std::string single_line(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            static constexpr char hex[] = "0123456789abcdef";
            line += "\\x";
            line += hex[byte >> 4];
            line += hex[byte & 0xf];
        } else {
            line += c;
        }
    }
    return line;
}
