// The game's calls into the system that are the same on every platform.
#include "game/system.hpp"

namespace fs = std::filesystem;

std::string utf8_string(const fs::path& path) {
    // string() is in the system's narrow encoding, which on Windows need not be UTF-8 (it is the
    // ANSI code page in Microsoft's own library); on POSIX systems both are the path's own bytes.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string path_in_report(const std::string& path) {
    // make_preferred turns every separator into the platform's own: forward slashes into
    // backslashes on Windows, nothing anywhere else.
    fs::path native(std::u8string(path.begin(), path.end()));
    return utf8_string(native.make_preferred());
}
