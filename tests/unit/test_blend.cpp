// The game's own fill and the browser build's blend, held against SDL's own fill and blitter on
// this desktop: the frame is drawn as SDL draws it only while the two agree on every byte. And the
// page's frame layout, whose bytes go onto the canvas as they are.
#include <SDL.h>

#include <array>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/draw.hpp"
#include "game/blend.hpp"
#include "tests/support.hpp"

using test::bytes_of;
using test::fill_with_noise;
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
    for (int y = 0; y < oracle::BOARD_HEIGHT; ++y) {
        for (int x = 0; x < oracle::BOARD_WIDTH; ++x) {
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
    for (const Color background : {test::BOARD_WHITE, Color{0, 0, 0}}) {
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
    for (int y = 0; y < oracle::BOARD_HEIGHT; y += 6) {
        for (int x = 0; x < oracle::BOARD_WIDTH; x += 256) {
            SDL_Rect sdl_corner{x, y, 0, 0};
            SDL_Rect copy_corner{x, y, 0, 0};
            SDL_BlitSurface(image.get(), nullptr, by_sdl.get(), &sdl_corner);
            blend_image_as_on_x86_64(image.get(), by_copy.get(), &copy_corner);
        }
    }
    EXPECT_EQ(differing_pixels(by_sdl.get(), by_copy.get()), 0) << "over noise";
}

// Every byte of the surface's pixel memory, padding at the rows' ends too.
std::string described(const std::optional<SDL_Rect>& rect) {
    if (!rect) {
        return "none";
    }
    return "(" + std::to_string(rect->x) + ", " + std::to_string(rect->y) + ", " + std::to_string(rect->w) + " x " +
           std::to_string(rect->h) + ")";
}

// The game's fill against SDL_FillRect, every byte of the pixel memory compared (the padding at
// the rows' ends included): each pixel format a window surface may have, frames of many shapes
// (heights round a doubling of the row copies, rows with bytes to spare), areas inside, on and
// across every edge and outside, with and without a clip rectangle, and colour values that use
// every bit a pixel holds. (A value with bits beyond its pixel's size, which SDL_MapRGB never
// gives, SDL's own 16-bit fill writes into every other pixel of a row's middle and no other.)
TEST(GameFill, WritesTheBytesSdlsFillWrites) {
    struct Frame {
        int width, height, pitch;  // pitch 0: SDL's own
    };
    const Uint32 formats[] = {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888,
                              SDL_PIXELFORMAT_RGB24,    SDL_PIXELFORMAT_BGR24,  SDL_PIXELFORMAT_RGB565,
                              SDL_PIXELFORMAT_RGB555,   SDL_PIXELFORMAT_RGB332};
    const Frame frames[] = {{41, 33, 0}, {7, 5, 0}, {3, 1, 0}, {1, 2, 0}, {5, 8, 0}, {6, 9, 0}, {23, 17, 100}};
    const std::optional<SDL_Rect> areas[] = {
        std::nullopt,              // the whole surface
        SDL_Rect{2, 1, 3, 2},      // inside
        SDL_Rect{0, 0, 4, 3},      // on the top-left corner
        SDL_Rect{-3, -2, 5, 4},    // across the top and the left edge
        SDL_Rect{-1, 2, 60, 3},    // across both sides
        SDL_Rect{3, -5, 2, 80},    // across the top and the bottom
        SDL_Rect{-9, -9, 90, 90},  // round the whole surface
        SDL_Rect{4, 3, 40, 40},    // across the right and the bottom edge
        SDL_Rect{200, 1, 4, 4},    // outside
        SDL_Rect{1, 1, 0, 3},      // empty
        SDL_Rect{2, 2, -3, 4},     // negative width
    };
    const std::optional<SDL_Rect> clips[] = {std::nullopt, SDL_Rect{1, 1, 4, 3}, SDL_Rect{2, 0, 30, 1},
                                             SDL_Rect{0, 0, 0, 0}};
    const Uint32 colors[] = {0xffffffff, 0x89abcdef, 0x00000000, 0x00fa9600};
    int compared = 0;
    for (const Uint32 format : formats) {
        const int bits = SDL_BITSPERPIXEL(format);
        for (const Frame& f : frames) {
            for (const auto& area : areas) {
                for (const auto& clip : clips) {
                    for (const Uint32 full : colors) {
                        const Uint32 color = bits > 16 ? full : full & ((1u << bits) - 1);
                        std::vector<Uint8> sdl_memory(static_cast<std::size_t>(f.pitch) * f.height);
                        std::vector<Uint8> own_memory(sdl_memory.size());
                        const auto make = [&](std::vector<Uint8>& memory) {
                            test::SurfacePtr made(
                                f.pitch == 0 ? SDL_CreateRGBSurfaceWithFormat(0, f.width, f.height, bits, format)
                                             : SDL_CreateRGBSurfaceWithFormatFrom(memory.data(), f.width, f.height,
                                                                                  bits, f.pitch, format));
                            if (made && clip) {
                                SDL_SetClipRect(made.get(), &*clip);
                            }
                            return made;
                        };
                        const auto by_sdl = make(sdl_memory);
                        const auto by_game = make(own_memory);
                        ASSERT_TRUE(by_sdl && by_game) << SDL_GetError();
                        fill_with_noise(by_sdl.get(), 11);
                        fill_with_noise(by_game.get(), 11);
                        const SDL_Rect* rect = area ? &*area : nullptr;
                        ASSERT_EQ(SDL_FillRect(by_sdl.get(), rect, color), 0) << SDL_GetError();
                        ASSERT_EQ(fill_area(by_game.get(), rect, color), 0) << SDL_GetError();
                        ASSERT_EQ(bytes_of(by_sdl.get()), bytes_of(by_game.get()))
                            << SDL_GetPixelFormatName(format) << ", " << f.width << " x " << f.height << " pitch "
                            << by_sdl->pitch << ", area " << described(area) << ", clip " << described(clip)
                            << ", colour " << std::hex << color;
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_EQ(compared, 8 * 7 * 11 * 4 * 4);
}

// The game's own frame, whole, in each 32-bit layout a window surface has, and the squares on it.
TEST(GameFill, FillsTheBoardAndItsSquaresAsSdlDoes) {
    for (const Uint32 format : {SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888}) {
        test::SurfacePtr by_sdl(
            SDL_CreateRGBSurfaceWithFormat(0, oracle::BOARD_WIDTH, oracle::BOARD_HEIGHT, 32, format));
        test::SurfacePtr by_game(
            SDL_CreateRGBSurfaceWithFormat(0, oracle::BOARD_WIDTH, oracle::BOARD_HEIGHT, 32, format));
        ASSERT_TRUE(by_sdl && by_game) << SDL_GetError();
        fill_with_noise(by_sdl.get(), 5);
        fill_with_noise(by_game.get(), 5);
        constexpr oracle::Colour white = oracle::BOARD_WHITE;
        constexpr oracle::Colour orange = oracle::FOOD_ORANGE;
        ASSERT_EQ(SDL_FillRect(by_sdl.get(), nullptr, SDL_MapRGB(by_sdl->format, white.r, white.g, white.b)), 0);
        ASSERT_EQ(fill_area(by_game.get(), nullptr, SDL_MapRGB(by_game->format, white.r, white.g, white.b)), 0);
        for (const Position corner : {Position{0, 0}, Position{780, 580}, Position{400, 300}, Position{780, 0}}) {
            const SDL_Rect square{corner.x, corner.y, oracle::CELL, oracle::CELL};
            ASSERT_EQ(SDL_FillRect(by_sdl.get(), &square, SDL_MapRGB(by_sdl->format, orange.r, orange.g, orange.b)), 0);
            fill_cell(by_game.get(), corner, test::FOOD_ORANGE);
        }
        EXPECT_EQ(bytes_of(by_sdl.get()), bytes_of(by_game.get())) << SDL_GetPixelFormatName(format);
    }
}

// A surface the game's fill does not fill itself gets SDL's answer, failure included.
TEST(GameFill, LeavesWhatItDoesNotFillToSdl) {
    test::SurfacePtr no_pixels(SDL_CreateRGBSurfaceWithFormatFrom(nullptr, 4, 4, 32, 16, SDL_PIXELFORMAT_RGB888));
    ASSERT_TRUE(no_pixels) << SDL_GetError();
    EXPECT_LT(fill_area(no_pixels.get(), nullptr, 0), 0);
    EXPECT_LT(fill_area(nullptr, nullptr, 0), 0);
}

// The page puts its frame's bytes on the canvas unchanged, so a frame of that layout must come out
// of the game's drawing as red, green, blue and an opaque alpha, pixel by pixel.
TEST(BrowserFrame, IsDrawnOpaqueInTheCanvasByteOrder) {
    test::SurfacePtr frame(
        SDL_CreateRGBSurfaceWithFormat(0, oracle::BOARD_WIDTH, oracle::BOARD_HEIGHT, 32, SDL_PIXELFORMAT_ABGR8888));
    ASSERT_TRUE(frame) << SDL_GetError();
    fill_with_noise(frame.get(), 3);
    const auto map = [&](oracle::Colour colour) { return SDL_MapRGB(frame->format, colour.r, colour.g, colour.b); };
    ASSERT_EQ(fill_area(frame.get(), nullptr, map(oracle::BOARD_WHITE)), 0);
    const SDL_Rect food{100, 140, oracle::CELL, oracle::CELL};
    ASSERT_EQ(fill_area(frame.get(), &food, map(oracle::FOOD_ORANGE)), 0);
    const auto image = every_alpha_image();
    SDL_Rect corner{10, 10, 0, 0};
    ASSERT_EQ(blend_image_as_on_x86_64(image.get(), frame.get(), &corner), 0);

    const auto* bytes = static_cast<const Uint8*>(frame->pixels);
    // As numbers, so that a failure shows the bytes found and the ones expected.
    using Bytes = std::array<int, 4>;
    const auto at = [&](int x, int y) {
        const Uint8* pixel = bytes + y * frame->pitch + x * 4;
        return Bytes{pixel[0], pixel[1], pixel[2], pixel[3]};
    };
    const auto opaque = [](oracle::Colour colour) { return Bytes{colour.r, colour.g, colour.b, 255}; };
    EXPECT_EQ(at(799, 599), opaque(oracle::BOARD_WHITE));
    EXPECT_EQ(at(0, 0), opaque(oracle::BOARD_WHITE));
    EXPECT_EQ(at(119, 159), opaque(oracle::FOOD_ORANGE));
    EXPECT_EQ(at(10 + 255, 10), opaque(oracle::TEXT_GREY)) << "row 0 of the image, the ink, at alpha 255";
    int translucent = 0;
    for (int y = 0; y < oracle::BOARD_HEIGHT; ++y) {
        for (int x = 0; x < oracle::BOARD_WIDTH; ++x) {
            translucent += at(x, y)[3] != 255;
        }
    }
    EXPECT_EQ(translucent, 0);
}

}  // namespace
