// SDL's x86-64 blend of the status line, in portable code, for the browser build and its tests.
#include "game/blend.hpp"

#include <SDL.h>

#include <algorithm>

// On an x86-64 desktop SDL blends the line with its MMX blitter, which works each channel as
// (s * a >> 8) + (d * (255 - a) >> 8), copies opaque pixels and leaves transparent ones. SDL's
// portable blitter, all the browser's SDL has, rounds otherwise, one or two levels lighter.
int blend_image_as_on_x86_64(SDL_Surface* image, SDL_Surface* screen, SDL_Rect* corner) {
    if (image->format->BytesPerPixel != 4 || screen->format->BytesPerPixel != 4 || SDL_MUSTLOCK(image) ||
        SDL_MUSTLOCK(screen)) {
        return SDL_BlitSurface(image, nullptr, screen, corner);
    }
    const int left = std::max(corner->x, 0);
    const int top = std::max(corner->y, 0);
    const int right = std::min(corner->x + image->w, screen->w);
    const int bottom = std::min(corner->y + image->h, screen->h);
    for (int y = top; y < bottom; ++y) {
        const auto* from =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(image->pixels) + (y - corner->y) * image->pitch);
        auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(screen->pixels) + y * screen->pitch);
        for (int x = left; x < right; ++x) {
            Uint8 sr = 0, sg = 0, sb = 0, a = 0, dr = 0, dg = 0, db = 0;
            SDL_GetRGBA(from[x - corner->x], image->format, &sr, &sg, &sb, &a);
            if (a == 0) {
                continue;
            }
            if (a != SDL_ALPHA_OPAQUE) {
                SDL_GetRGB(to[x], screen->format, &dr, &dg, &db);
                const auto mix = [a](Uint8 s, Uint8 d) {
                    return static_cast<Uint8>((s * a >> 8) + (d * (255 - a) >> 8));
                };
                sr = mix(sr, dr);
                sg = mix(sg, dg);
                sb = mix(sb, db);
            }
            to[x] = SDL_MapRGB(screen->format, sr, sg, sb);
        }
    }
    corner->w = right > left ? right - left : 0;
    corner->h = bottom > top ? bottom - top : 0;
    return 0;
}
