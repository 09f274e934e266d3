// Shared test fixtures: SDL under the dummy video driver with a fixed seed and the crash pause on
// virtual time, in-memory frames with pixel reads, the oracle's cells and colours in the game's
// types, and snakes laid out cell by cell.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/platform.hpp"
#include "common/sdl_handles.hpp"
#include "common/types.hpp"
#include "game/frame_clock.hpp"
#include "pieces/snake.hpp"
#include "tests/oracle.hpp"
#include "tests/virtual_time.hpp"

// How a failed check shows a cell, a heading and a colour.
inline std::ostream& operator<<(std::ostream& out, const Position& p) {
    return out << '(' << p.x << ", " << p.y << ')';
}
inline std::ostream& operator<<(std::ostream& out, const Direction& d) {
    return out << '<' << d.dx << ", " << d.dy << '>';
}
inline std::ostream& operator<<(std::ostream& out, const Color& c) {
    return out << "rgb(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ')';
}

namespace test {

// Starts SDL (video on the dummy driver, timer, TTF) once per test, seeds the shared generator
// so every run plays the same game, and lets the crash pause pass on `time`, which records each
// pause in `time.pauses`.
class SeededSdlOnVirtualTime : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
        time.take_over_the_pause();
        random_engine().seed(20261218);
    }

    void TearDown() override {
        time.give_back_the_pause();
        TTF_Quit();
        SDL_Quit();
    }

    VirtualTime time;
};

// A new, empty folder "<stem>-<random digits>" under the system's temporary folder.
inline std::filesystem::path make_scratch_folder(const std::string& stem) {
    std::random_device entropy;
    for (;;) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(folder)) {
            return folder;
        }
    }
}

using ::SurfacePtr;

// An in-memory frame of the window's size, in the pixel format an X11 window surface has.
inline SurfacePtr make_frame(Color background = {0, 0, 0}) {
    SurfacePtr frame(
        SDL_CreateRGBSurfaceWithFormat(0, oracle::BOARD_WIDTH, oracle::BOARD_HEIGHT, 32, SDL_PIXELFORMAT_RGB888));
    SDL_FillRect(frame.get(), nullptr, SDL_MapRGB(frame->format, background.r, background.g, background.b));
    return frame;
}

inline Color pixel(SDL_Surface* frame, int x, int y) {
    const auto* row = static_cast<const std::uint8_t*>(frame->pixels) + y * frame->pitch;
    const std::uint32_t value = reinterpret_cast<const std::uint32_t*>(row)[x];
    Color color;
    SDL_GetRGB(value, frame->format, &color.r, &color.g, &color.b);
    return color;
}

// Every byte of a surface's pixels, rows' padding included.
inline std::vector<std::uint8_t> bytes_of(SDL_Surface* surface) {
    const auto* first = static_cast<const std::uint8_t*>(surface->pixels);
    return std::vector<std::uint8_t>(first, first + static_cast<std::size_t>(surface->pitch) * surface->h);
}

// Random bytes over a whole surface, so that a pixel left unwritten shows.
inline void fill_with_noise(SDL_Surface* surface, unsigned seed) {
    std::mt19937 noise(seed);
    auto* byte = static_cast<std::uint8_t*>(surface->pixels);
    for (int i = 0; i < surface->pitch * surface->h; ++i) {
        byte[i] = static_cast<std::uint8_t>(noise());
    }
}

// Whether every pixel of the cell at `corner` has `color`; when one has not, the result names
// the pixel, the colour found there and the one expected.
inline ::testing::AssertionResult cell_is(SDL_Surface* frame, Position corner, Color color) {
    for (int y = corner.y; y < corner.y + oracle::CELL; ++y) {
        for (int x = corner.x; x < corner.x + oracle::CELL; ++x) {
            const Color found = pixel(frame, x, y);
            if (!(found == color)) {
                return ::testing::AssertionFailure() << "the cell at (" << corner.x << ", " << corner.y << ") has "
                                                     << found << " at (" << x << ", " << y << "), not " << color;
            }
        }
    }
    return ::testing::AssertionSuccess() << "every pixel of the cell at (" << corner.x << ", " << corner.y << ") is "
                                         << color;
}

// The oracle's palette and centre in the game's types.
inline constexpr Color BOARD_WHITE = oracle::as<Color>(oracle::BOARD_WHITE);
inline constexpr Color FOOD_ORANGE = oracle::as<Color>(oracle::FOOD_ORANGE);
inline constexpr Color HEAD_GREEN = oracle::as<Color>(oracle::HEAD_GREEN);
inline constexpr Color TAIL_GREY = oracle::as<Color>(oracle::TAIL_GREY);
inline constexpr Color TEXT_GREY = oracle::as<Color>(oracle::TEXT_GREY);
inline constexpr Position CENTRE{oracle::CENTRE_X, oracle::CENTRE_Y};

// The cell one step from `from` towards `direction`.
inline Position step(Position from, Direction direction) {
    return {from.x + direction.dx * oracle::CELL, from.y + direction.dy * oracle::CELL};
}

// A full snake of `count` segments: head at `head`, the body trailing behind it in a straight
// line, heading `direction`.
inline Snake straight_snake(Position head, Direction direction, int count) {
    Snake snake;
    snake.length = count;
    snake.direction = direction;
    snake.positions.clear();
    Position cell = head;
    for (int i = 0; i < count; ++i) {
        snake.positions.push_back(cell);
        cell = step(cell, direction.opposite());
    }
    return snake;
}

// The first `count` cells of a walk that sweeps the board row by row, turning at each side, so
// that consecutive cells are neighbours.
inline std::vector<Position> serpentine(int count) {
    std::vector<Position> cells;
    for (int row = 0; row < oracle::ROWS && static_cast<int>(cells.size()) < count; ++row) {
        for (int i = 0; i < oracle::COLUMNS && static_cast<int>(cells.size()) < count; ++i) {
            const int column = row % 2 == 0 ? i : oracle::COLUMNS - 1 - i;
            cells.push_back({column * oracle::CELL, row * oracle::CELL});
        }
    }
    return cells;
}

}  // namespace test
