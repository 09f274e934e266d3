// Owning handles for the SDL and SDL2_ttf objects the game and its tests create: each frees its
// object when it goes.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>

struct SurfaceFreer {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFreer>;

struct FontCloser {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
using FontPtr = std::unique_ptr<TTF_Font, FontCloser>;
