// The browser build's blend of the status line, held against SDL's own blitter on this desktop:
// the page draws the line as the desktop game does only while the two agree on every pixel.
#include <SDL.h>

#include <random>

#include "game/blend.hpp"
#include "support.hpp"

using test::make_frame;
using test::pixel;

namespace {

// Every alpha value in every column, each row in another colour.
test::SurfacePtr every_alpha_image() {
    test::SurfacePtr image(SDL_CreateRGBSurfaceWithFormat(0, 256, 6, 32, SDL_PIXELFORMAT_ARGB8888));
    const SDL_Color inks[] = {{100, 100, 100, 0}, {0, 0, 0, 0}, {255, 255, 255, 0},
                              {250, 150, 0, 0},   {1, 254, 127, 0}, {37, 90, 211, 0}};
    for (int y = 0; y < image->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(image->pixels) + y * image->pitch);
        for (int x = 0; x < image->w; ++x) {
            row[x] = SDL_MapRGBA(image->format, inks[y].r, inks[y].g, inks[y].b, static_cast<Uint8>(x));
        }
    }
    return image;
}

// A frame of noise, so that every background value meets every alpha somewhere.
test::SurfacePtr noisy_frame() {
    auto frame = make_frame();
    std::mt19937 noise(7);
    for (int y = 0; y < frame->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(frame->pixels) + y * frame->pitch);
        for (int x = 0; x < frame->w; ++x) {
            row[x] = SDL_MapRGB(frame->format, noise() & 0xff, noise() & 0xff, noise() & 0xff);
        }
    }
    return frame;
}

int differing_pixels(SDL_Surface* a, SDL_Surface* b) {
    int differing = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            differing += !(pixel(a, x, y) == pixel(b, x, y));
        }
    }
    return differing;
}

class BrowserBlend : public test::SeededSdlOnVirtualTime {};

TEST_F(BrowserBlend, EqualsTheDesktopBlitterOnEveryPixel) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the browser build repeats the x86-64 desktop's blitter";
#endif  // !__x86_64__
    const auto image = every_alpha_image();
    const SDL_Point corners[] = {{10, 10}, {0, 0}, {-40, -3}, {700, 597}, {300, 200}};
    for (const Color background : {WHITE, Color{0, 0, 0}}) {
        for (const SDL_Point at : corners) {
            auto by_sdl = make_frame(background);
            auto by_copy = make_frame(background);
            SDL_Rect sdl_corner{at.x, at.y, 0, 0};
            SDL_Rect copy_corner{at.x, at.y, 0, 0};
            ASSERT_EQ(SDL_BlitSurface(image.get(), nullptr, by_sdl.get(), &sdl_corner), 0) << SDL_GetError();
            ASSERT_EQ(blend_image_as_on_x86_64(image.get(), by_copy.get(), &copy_corner), 0);
            EXPECT_EQ(differing_pixels(by_sdl.get(), by_copy.get()), 0) << "image at (" << at.x << ", " << at.y << ")";
        }
    }
    // Over noise, every background value meets every alpha value.
    auto by_sdl = noisy_frame();
    auto by_copy = noisy_frame();
    for (int y = 0; y < 600; y += 6) {
        for (int x = 0; x < 800; x += 256) {
            SDL_Rect sdl_corner{x, y, 0, 0};
            SDL_Rect copy_corner{x, y, 0, 0};
            SDL_BlitSurface(image.get(), nullptr, by_sdl.get(), &sdl_corner);
            blend_image_as_on_x86_64(image.get(), by_copy.get(), &copy_corner);
        }
    }
    EXPECT_EQ(differing_pixels(by_sdl.get(), by_copy.get()), 0) << "over noise";
}

}  // namespace
