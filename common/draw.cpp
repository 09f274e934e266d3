// The game's own fill, SDL_FillRect's bytes with plain stores, and the board's squares in the
// game's colours.
#include "common/draw.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/constants.hpp"
#include "common/sdl_error.hpp"

namespace {

// One value stored `count` times from `at` on, as the machine stores it.
template <typename Value>
void store_each(Uint8* at, int count, Value value) {
    if (reinterpret_cast<std::uintptr_t>(at) % alignof(Value) == 0) {
        std::fill_n(reinterpret_cast<Value*>(at), count, value);  // the common case, in vector stores
        return;
    }
    for (int i = 0; i < count; ++i) {
        std::memcpy(at + static_cast<std::size_t>(i) * sizeof(Value), &value, sizeof(Value));
    }
}

// One row of pixels as SDL_FillRect stores them: the value in the machine's own byte order, cut
// to the pixel's size (three bytes: the value's low three, lowest first on a little-endian
// machine, as SDL writes them).
void fill_row(Uint8* row, int pixels, int bytes_per_pixel, std::uint32_t color) {
    switch (bytes_per_pixel) {
        case 1: std::memset(row, static_cast<Uint8>(color), static_cast<std::size_t>(pixels)); return;
        case 2: store_each(row, pixels, static_cast<Uint16>(color)); return;
        case 3: {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
            const Uint8 bytes[3] = {Uint8(color), Uint8(color >> 8), Uint8(color >> 16)};
#else   // SDL_BYTEORDER == SDL_BIG_ENDIAN
            const Uint8 bytes[3] = {Uint8(color >> 16), Uint8(color >> 8), Uint8(color)};
#endif  // SDL_BYTEORDER == SDL_LIL_ENDIAN
            for (int i = 0; i < pixels; ++i) {
                std::memcpy(row + static_cast<std::size_t>(i) * 3, bytes, 3);
            }
            return;
        }
        default: store_each(row, pixels, static_cast<Uint32>(color)); return;
    }
}

void fill(SDL_Surface* screen, const SDL_Rect* area, Color color) {
    if (fill_area(screen, area, SDL_MapRGB(screen->format, color.r, color.g, color.b)) != 0) {
        throw SdlError("cannot fill the frame");
    }
}

}  // namespace

int fill_area(SDL_Surface* screen, const SDL_Rect* area, std::uint32_t color) {
    if (screen == nullptr || screen->pixels == nullptr || SDL_MUSTLOCK(screen) || screen->format->BitsPerPixel < 8) {
        return SDL_FillRect(screen, area, color);
    }
    SDL_Rect cut = screen->clip_rect;
    if (area != nullptr && SDL_IntersectRect(area, &screen->clip_rect, &cut) == SDL_FALSE) {
        return 0;
    }
    if (cut.w <= 0 || cut.h <= 0) {
        return 0;
    }
    const int bytes_per_pixel = screen->format->BytesPerPixel;
    const auto pitch = static_cast<std::size_t>(screen->pitch);
    const auto row_bytes = static_cast<std::size_t>(cut.w) * static_cast<std::size_t>(bytes_per_pixel);
    const auto rows = static_cast<std::size_t>(cut.h);
    Uint8* first = static_cast<Uint8*>(screen->pixels) + static_cast<std::size_t>(cut.y) * pitch +
                   static_cast<std::size_t>(cut.x) * static_cast<std::size_t>(bytes_per_pixel);
    if (row_bytes != pitch) {
        for (std::size_t row = 0; row < rows; ++row) {
            fill_row(first + row * pitch, cut.w, bytes_per_pixel, color);
        }
        return 0;
    }
    // Rows that lie end to end: the first row, copied down.
    fill_row(first, cut.w, bytes_per_pixel, color);
    for (std::size_t filled = 1; filled < rows;) {
        const std::size_t copied = std::min(filled, rows - filled);
        std::memcpy(first + filled * pitch, first, copied * pitch);
        filled += copied;
    }
    return 0;
}

void fill_cell(SDL_Surface* screen, Position corner, Color color) {
    const SDL_Rect square{corner.x, corner.y, GRID_SIZE, GRID_SIZE};
    fill(screen, &square, color);
}
