// Builds the one-line failure report from SDL's error text.
#include "common/sdl_error.hpp"

#include <SDL.h>

SdlError::SdlError(const std::string& what_failed)
    : std::runtime_error(what_failed + ": " + SDL_GetError()) {}
