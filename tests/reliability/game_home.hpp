// Working directories for the end-to-end fault tests: a private directory holding the game's
// assets (the font can then be broken, swapped or removed without touching the source tree),
// and a reading of which font wrote the status
// line in a screenshot.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "failure_report.hpp"
#include "harness.hpp"

namespace reliability {

inline constexpr const char* FONT_RELATIVE_PATH = "assets/NanumGothicCoding-Bold.ttf";

// The font the game ships, and a different TrueType font to swap in.
std::filesystem::path shipped_font();
std::filesystem::path other_font();

// A fresh directory with a copy of the game's assets folder.
class GameHome {
public:
    GameHome();
    // The same, inside `parent` (which must exist) under the name `name`.
    GameHome(const std::filesystem::path& parent, const std::string& name);

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path font() const { return path_ / FONT_RELATIVE_PATH; }

    // Replaces the font with `replacement` in one step (a rename), as an installer would.
    void swap_font_for(const std::filesystem::path& replacement) const;

private:
    e2e::TempDir temp_;
    std::filesystem::path path_;
};

using e2e::is_one_line_failure_report;

// How well the status line in `picture` matches the line that `font` writes at the start of a
// game (lengths 2 to 4): the share of the text's inked pixels that come out exactly as that font
// renders them, from 0 to 1, the best over those lengths. Cells covered by the snake or the food
// are left out.
double status_line_match(const e2e::Screenshot& picture, const std::filesystem::path& font);

}  // namespace reliability
