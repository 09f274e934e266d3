// The status line as it must look, rendered apart from the game: the text in a given font at the
// oracle's size, in its grey, blended onto its white with its top-left corner at the oracle's.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/sdl_handles.hpp"
#include "game/asset_path.hpp"
#include "game/system.hpp"
#include "tests/oracle.hpp"

namespace test {

// The board's top-left corner, white and just large enough to hold the line; TTF must be
// started (it is started here when it is not).
inline SurfacePtr reference_status_line(const std::filesystem::path& font_file, const std::string& text) {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        throw std::runtime_error(std::string("TTF_Init: ") + SDL_GetError());
    }
    const FontPtr font(TTF_OpenFont(utf8_string(font_file).c_str(), oracle::STATUS_LINE_POINTS));
    if (!font) {
        throw std::runtime_error("cannot open " + utf8_string(font_file) + ": " + SDL_GetError());
    }
    constexpr oracle::Colour ink = oracle::TEXT_GREY;
    const SurfacePtr line(TTF_RenderUTF8_Blended(font.get(), text.c_str(), SDL_Color{ink.r, ink.g, ink.b, 255}));
    if (!line) {
        throw std::runtime_error(std::string("cannot render the reference line: ") + SDL_GetError());
    }
    SDL_Rect at{oracle::STATUS_LINE_LEFT, oracle::STATUS_LINE_TOP, 0, 0};
    SurfacePtr corner(SDL_CreateRGBSurfaceWithFormat(0, line->w + at.x, line->h + at.y, 32, SDL_PIXELFORMAT_RGB888));
    if (!corner) {
        throw std::runtime_error(std::string("cannot make the reference surface: ") + SDL_GetError());
    }
    constexpr oracle::Colour white = oracle::BOARD_WHITE;
    SDL_FillRect(corner.get(), nullptr, SDL_MapRGB(corner->format, white.r, white.g, white.b));
    SDL_BlitSurface(line.get(), nullptr, corner.get(), &at);
    return corner;
}

}  // namespace test
