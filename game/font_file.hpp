// The status line's font: its size, and opening it from its file's bytes mapped into memory
// (game/asset_path.hpp says where the file lies).
#pragma once

#include <string>

#include "common/sdl_handles.hpp"
#include "game/system.hpp"

inline constexpr int FONT_POINT_SIZE = 26;

// The font in the file at a path, at FONT_POINT_SIZE, read by SDL2_ttf straight from the file's
// bytes mapped into memory (map_regular_file, game/system.hpp) for as long as it is open: the
// game opens it for one frame, and the next frame maps whatever the file holds by then. Opening
// the font from memory costs two calls into the system instead of hundreds of seeks and reads.
class MappedFont {
public:
    // Throws KnownFailure of the kind FailureKind::missing_game_files (game/failure.hpp), naming
    // the path as the platform writes it (path_in_report) and why, in SDL2_ttf's words when it
    // refuses the bytes; never blocks on a file that is no regular file.
    explicit MappedFont(const std::string& path);
    MappedFont(const MappedFont&) = delete;
    MappedFont& operator=(const MappedFont&) = delete;

    TTF_Font* get() const { return font_.get(); }

private:
    struct Mapping {
        FileMapping bytes;
        Mapping() = default;
        Mapping(const Mapping&) = delete;
        Mapping& operator=(const Mapping&) = delete;
        ~Mapping() { unmap_file(bytes); }
    };
    Mapping mapping_;  // declared first, so that it goes after the font that reads it
    FontPtr font_;
};
