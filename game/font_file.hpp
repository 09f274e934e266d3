// The status line's font: its size, and opening its file (game/asset_path.hpp says where it lies).
#pragma once

#include <string>

#include "common/sdl_handles.hpp"

inline constexpr int FONT_POINT_SIZE = 26;

// Opens the font file at `path` at FONT_POINT_SIZE; throws KnownFailure of the kind
// FailureKind::missing_game_files (game/failure.hpp), naming the path as the platform writes it
// (path_in_report) and why, in SDL2_ttf's words when it refuses the file; never blocks on a file
// that is no regular file.
FontPtr open_font(const std::string& path);
