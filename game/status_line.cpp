// Composition of the status line's text.
#include "game/status_line.hpp"

#include <cstdio>

std::string format_speed(double speed) {
    // printf rounds the exact binary value, ties to even, and never switches to an exponent
    // with %f.
    const int size = std::snprintf(nullptr, 0, "%.2f", speed);
    std::string written(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(written.data(), written.size(), "%.2f", speed);
    written.resize(static_cast<std::size_t>(size));

    const std::size_t point = written.find('.');
    while (written.size() > point + 2 && written.back() == '0') {
        written.pop_back();
    }
    return written;
}

std::string status_text(int length, double speed) {
    return "Length: " + std::to_string(length) + "    Speed: " + format_speed(speed);
}
