// Builds the one-line failure report from SDL's error text.
#include "common/sdl_error.hpp"

#include <SDL.h>

#include <string_view>

namespace {

// Text made up only of blanks counts as silence too, so the report still ends in something
// readable.
std::string reason(const std::string& if_silent) {
    const char* text = SDL_GetError();
    const bool said_something =
        text != nullptr && std::string_view(text).find_first_not_of(" \t\r\n") != std::string_view::npos;
    return said_something ? std::string(text) : if_silent;
}

}  // namespace

SdlError::SdlError(const std::string& what_failed, const std::string& reason_if_silent)
    : std::runtime_error(what_failed + ": " + reason(reason_if_silent)) {}

// Bytes from 0x80 up pass through unchanged, which keeps UTF-8 letters whole, while an escape byte
// 0x1b becomes \x1b. A backslash already in the text is not doubled.
std::string single_line(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below.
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

std::string broken_into_lines(const std::string& line, std::size_t width) {
    if (width == 0) {
        return line;
    }
    // UTF-8 continuation bytes have 10 as their top two bits.
    const auto continues_letter = [&](std::size_t at) {
        return at < line.size() && (static_cast<unsigned char>(line[at]) & 0xc0) == 0x80;
    };
    std::string lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = start;
        std::size_t letters = 0;
        std::size_t last_break = std::string::npos;
        while (end < line.size() && letters < width) {
            const char letter = line[end];
            do {
                ++end;
            } while (continues_letter(end));
            ++letters;
            // With a width of 10, a break counts from the fifth letter on: "ab cdefghijk" has its
            // space third, so it is cut after ten letters into "ab cdefghi" and "jk".
            if ((letter == ' ' || letter == '/') && 2 * letters >= width) {
                last_break = end;
            }
        }
        if (end >= line.size()) {
            lines.append(line, start);
            return lines;
        }
        // The space or slash stays at the end of its line, so no character is lost. The cut lies
        // past start, as width is at least 1 here, so each round moves forward.
        const std::size_t cut = last_break != std::string::npos ? last_break : end;
        lines.append(line, start, cut - start);
        lines += '\n';
        start = cut;
    }
}
