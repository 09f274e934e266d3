// The status line's font: its size, and opening its file (game/asset_path.hpp says where it lies).
#pragma once

#include <string>

#include "common/sdl_handles.hpp"

inline constexpr int FONT_POINT_SIZE = 26;

// Opens the font file at `path` at FONT_POINT_SIZE; throws std::runtime_error (SdlError when
// SDL2_ttf refuses it) naming the path, and never blocks on a file that is no regular file.
FontPtr open_font(const std::string& path);
