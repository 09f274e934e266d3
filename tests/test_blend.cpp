// The browser build's fill and blend, held against SDL's own fill and blitter on this desktop: the
// page draws the frame as the desktop game does only while the two agree on every pixel. And the
// page's frame layout, whose bytes go onto the canvas as they are.
#include <SDL.h>

#include <cstring>
#include <random>
#include <vector>

#include "game/blend.hpp"
#include "game/frame_fill.hpp"
#include "support.hpp"

using test::make_frame;
using test::pixel;

namespace {

// Every alpha value in every column, each row in another colour.
test::SurfacePtr every_alpha_image() {
    test::SurfacePtr image(SDL_CreateRGBSurfaceWithFormat(0, 256, 6, 32, SDL_PIXELFORMAT_ARGB8888));
    const SDL_Color inks[] = {{100, 100, 100, 0}, {0, 0, 0, 0},     {255, 255, 255, 0},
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

// Every byte of the surface's pixel memory, padding at the rows' ends too.
std::vector<Uint8> bytes_of(SDL_Surface* surface) {
    const auto* first = static_cast<const Uint8*>(surface->pixels);
    return std::vector<Uint8>(first, first + static_cast<std::size_t>(surface->pitch) * surface->h);
}

void fill_with_noise(SDL_Surface* surface, unsigned seed) {
    std::mt19937 noise(seed);
    auto* byte = static_cast<Uint8*>(surface->pixels);
    for (int i = 0; i < surface->pitch * surface->h; ++i) {
        byte[i] = static_cast<Uint8>(noise());
    }
}

TEST(BrowserFill, EqualsSdlsFillOnEveryPixel) {
    struct Case {
        Uint32 format;
        int width, height, pitch;  // pitch 0: SDL's own
    };
    // Heights round a doubling (1, 2, 3, 5, 8, 9, 600) and rows with bytes to spare at their ends.
    const Case cases[] = {
        {SDL_PIXELFORMAT_ABGR8888, 800, 600, 0}, {SDL_PIXELFORMAT_RGB888, 800, 600, 0},
        {SDL_PIXELFORMAT_ARGB8888, 7, 5, 0},     {SDL_PIXELFORMAT_ABGR8888, 3, 1, 0},
        {SDL_PIXELFORMAT_ABGR8888, 1, 2, 0},     {SDL_PIXELFORMAT_RGB888, 4, 3, 0},
        {SDL_PIXELFORMAT_ABGR8888, 5, 8, 28},    {SDL_PIXELFORMAT_RGB888, 6, 9, 40},
    };
    const Color colors[] = {{255, 255, 255}, {250, 150, 0}, {0, 0, 0}, {1, 2, 3}};
    for (const Case& c : cases) {
        for (const Color color : colors) {
            std::vector<Uint8> sdl_memory(static_cast<std::size_t>(c.pitch) * c.height);
            std::vector<Uint8> copy_memory(sdl_memory.size());
            const auto make = [&](std::vector<Uint8>& memory) {
                if (c.pitch == 0) {
                    return test::SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, c.format));
                }
                return test::SurfacePtr(
                    SDL_CreateRGBSurfaceWithFormatFrom(memory.data(), c.width, c.height, 32, c.pitch, c.format));
            };
            const auto by_sdl = make(sdl_memory);
            const auto by_copies = make(copy_memory);
            ASSERT_TRUE(by_sdl && by_copies) << SDL_GetError();
            fill_with_noise(by_sdl.get(), 11);
            fill_with_noise(by_copies.get(), 11);
            const Uint32 value = SDL_MapRGB(by_sdl->format, color.r, color.g, color.b);
            ASSERT_EQ(SDL_FillRect(by_sdl.get(), nullptr, value), 0) << SDL_GetError();
            ASSERT_EQ(fill_by_row_copies(by_copies.get(), value), 0) << SDL_GetError();
            // Row ends beyond the pixels need not agree; every pixel must.
            const auto sdl_bytes = bytes_of(by_sdl.get());
            const auto copy_bytes = bytes_of(by_copies.get());
            for (int y = 0; y < c.height; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * by_sdl->pitch;
                EXPECT_EQ(std::memcmp(&sdl_bytes[row], &copy_bytes[row], static_cast<std::size_t>(c.width) * 4), 0)
                    << SDL_GetPixelFormatName(c.format) << " " << c.width << " x " << c.height << ", row " << y
                    << ", colour (" << int(color.r) << ", " << int(color.g) << ", " << int(color.b) << ")";
            }
        }
    }
}

TEST(BrowserFill, KeepsToTheClipRectangleAsSdlDoes) {
    auto by_sdl = make_frame(WHITE);
    auto by_copies = make_frame(WHITE);
    const SDL_Rect clip{20, 40, 100, 60};
    SDL_SetClipRect(by_sdl.get(), &clip);
    SDL_SetClipRect(by_copies.get(), &clip);
    const Uint32 orange = SDL_MapRGB(by_sdl->format, 250, 150, 0);
    ASSERT_EQ(SDL_FillRect(by_sdl.get(), nullptr, orange), 0);
    ASSERT_EQ(fill_by_row_copies(by_copies.get(), orange), 0);
    EXPECT_EQ(differing_pixels(by_sdl.get(), by_copies.get()), 0);
    EXPECT_EQ(pixel(by_copies.get(), 19, 40), (Color{255, 255, 255}));
    EXPECT_EQ(pixel(by_copies.get(), 20, 40), (Color{250, 150, 0}));
}

// The page puts its frame's bytes on the canvas unchanged, so a frame of that layout must come out
// of the game's drawing as red, green, blue and an opaque alpha, pixel by pixel.
TEST(BrowserFrame, IsDrawnOpaqueInTheCanvasByteOrder) {
    test::SurfacePtr frame(SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ABGR8888));
    ASSERT_TRUE(frame) << SDL_GetError();
    fill_with_noise(frame.get(), 3);
    ASSERT_EQ(fill_by_row_copies(frame.get(), SDL_MapRGB(frame->format, 255, 255, 255)), 0);
    const SDL_Rect food{100, 140, 20, 20};
    ASSERT_EQ(SDL_FillRect(frame.get(), &food, SDL_MapRGB(frame->format, 250, 150, 0)), 0);
    const auto image = every_alpha_image();
    SDL_Rect corner{10, 10, 0, 0};
    ASSERT_EQ(blend_image_as_on_x86_64(image.get(), frame.get(), &corner), 0);

    const auto* bytes = static_cast<const Uint8*>(frame->pixels);
    const auto at = [&](int x, int y) { return bytes + y * frame->pitch + x * 4; };
    const Uint8 white[] = {255, 255, 255, 255};
    const Uint8 orange[] = {250, 150, 0, 255};
    const Uint8 ink_over_white[] = {100, 100, 100, 255};  // row 0 of the image, at alpha 255
    EXPECT_EQ(std::memcmp(at(799, 599), white, 4), 0);
    EXPECT_EQ(std::memcmp(at(0, 0), white, 4), 0);
    EXPECT_EQ(std::memcmp(at(119, 159), orange, 4), 0);
    EXPECT_EQ(std::memcmp(at(10 + 255, 10), ink_over_white, 4), 0);
    int translucent = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            translucent += at(x, y)[3] != 255;
        }
    }
    EXPECT_EQ(translucent, 0);
}

}  // namespace
