// Which font wrote the status line in a screenshot, for the end-to-end fault tests: the font
// the game ships, another one to swap in, and how closely a picture matches either.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "failure_report.hpp"
#include "game/asset_path.hpp"
#include "harness.hpp"

namespace reliability {

// The font the game ships, and a different TrueType font to swap in.
std::filesystem::path shipped_font();
std::filesystem::path other_font();

using e2e::is_one_line_failure_report;
using e2e::WorkingFolderWithAssets;

// How well the status line in `picture` matches the line that `font` writes at the start of a
// game (lengths 2 to 4): the share of the text's inked pixels that come out exactly as that font
// renders them, from 0 to 1, the best over those lengths. Cells covered by the snake or the food
// are left out.
double status_line_match(const e2e::Screenshot& picture, const std::filesystem::path& font);

}  // namespace reliability
