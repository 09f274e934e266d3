// What a frame costs as the snake grows: the game's own turn (events, logic, drawing, presenting,
// no wait) at lengths 2, 100, 400 and 1,199, against two floors at the same lengths in the same
// process: one making the SDL calls a frame like it needs (SDL's fill for the board and each
// square, the font opened by SDL2_ttf from its file, the line rendered and blitted), and the
// limit: the same work with plain loops for the fills and the font opened from its file mapped
// into memory. The snake is held on a cycle through all 1,200 cells of the board, steered by
// arrow-key presses pushed into SDL's queue, with the food put on its neck each turn so that it
// never eats and its length holds. One core, rounds of each side in turn; before measuring, each
// floor's frame is checked to be the game's, byte for byte.
//
// Usage: bench_lengths ROUNDS FRAMES   (run from the repository root, with a display)
// Prints, a line per length and one for the slopes:
//   length=L period_ms=.. game_cpu_us=.. sdl_floor_cpu_us=.. limit_floor_cpu_us=..
//          game_per_sdl_floor=.. game_per_limit_floor=..
//   slope game_us=.. sdl_floor_us=.. limit_floor_us=..   (CPU per frame and segment, least squares)
#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/platform.hpp"
#include "game/asset_path.hpp"
#include "game/font_file.hpp"
#include "game/game.hpp"
#include "game/status_line.hpp"
#include "game/window.hpp"
#include "tests/harness/statistics.hpp"

namespace {

using harness::median;

constexpr int LENGTHS[] = {2, 100, 400, 1199};

double cpu_us() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// A cycle through every cell of the board: along the top row to the right, down the rest in rows
// that turn at columns 1 and 39, and up column 0 back to the start.
std::vector<Position> board_cycle() {
    std::vector<Position> cells;
    for (int column = 0; column < GRID_WIDTH; ++column) {
        cells.push_back({column, 0});
    }
    for (int row = 1; row < GRID_HEIGHT; ++row) {
        for (int i = 1; i < GRID_WIDTH; ++i) {
            cells.push_back({row % 2 == 1 ? GRID_WIDTH - i : i, row});
        }
    }
    for (int row = GRID_HEIGHT - 1; row >= 1; --row) {
        cells.push_back({0, row});
    }
    for (Position& cell : cells) {
        cell = {cell.x * GRID_SIZE, cell.y * GRID_SIZE};
    }
    return cells;
}

// The snake on the cycle: its head on cell `head` (counted without end), the segments behind it.
struct OnCycle {
    const std::vector<Position>& cells;
    Position at(long index) const {
        const long size = static_cast<long>(cells.size());
        return cells[static_cast<std::size_t>(((index % size) + size) % size)];
    }
};

// The segment colours, from the rule the game follows (head green, tail grey).
Color segment_color(int length, int index) {
    const double i = index;
    return Color{static_cast<std::uint8_t>(100 + 50.0 / (length - 1) * i), 150,
                 static_cast<std::uint8_t>(150.0 / (length - 1) * i)};
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + SDL_GetError()); }

// Both floors draw the frame the game draws after its move to `head`: the board, the line, the
// snake from the head back and the food on its neck.
class Floors {
public:
    Floors(SDL_Window* window, const OnCycle& cycle) : window_(window), cycle_(cycle) {}

    void sdl_frame(int length, long head) {
        SDL_PumpEvents();
        SDL_Surface* screen = surface();
        sdl_fill(screen, nullptr, WHITE);
        TTF_Font* font = TTF_OpenFont(FONT_FILE, FONT_POINT_SIZE);
        if (font == nullptr) {
            fail("the SDL floor cannot open the font");
        }
        blit_line(font, screen, length);
        TTF_CloseFont(font);
        for (int i = 0; i < length; ++i) {
            sdl_square(screen, cycle_.at(head - i), segment_color(length, i));
        }
        sdl_square(screen, cycle_.at(head - 1), ORANGE);
        present();
    }

    void limit_frame(int length, long head) {
        SDL_PumpEvents();
        SDL_Surface* screen = surface();
        loop_fill(screen, 0, 0, screen->w, screen->h, WHITE);
        const int file = ::open(FONT_FILE, O_RDONLY | O_CLOEXEC);
        struct stat info{};
        if (file < 0 || ::fstat(file, &info) != 0) {
            throw std::runtime_error("the limit floor cannot open the font");
        }
        const auto size = static_cast<std::size_t>(info.st_size);
        void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
        ::close(file);
        if (bytes == MAP_FAILED) {
            throw std::runtime_error("the limit floor cannot map the font");
        }
        TTF_Font* font = TTF_OpenFontRW(SDL_RWFromConstMem(bytes, static_cast<int>(size)), 1, FONT_POINT_SIZE);
        if (font == nullptr) {
            fail("the limit floor cannot open the font");
        }
        blit_line(font, screen, length);
        TTF_CloseFont(font);
        ::munmap(bytes, size);
        for (int i = 0; i < length; ++i) {
            const Position cell = cycle_.at(head - i);
            loop_fill(screen, cell.x, cell.y, GRID_SIZE, GRID_SIZE, segment_color(length, i));
        }
        const Position neck = cycle_.at(head - 1);
        loop_fill(screen, neck.x, neck.y, GRID_SIZE, GRID_SIZE, ORANGE);
        present();
    }

    SDL_Surface* surface() const {
        SDL_Surface* screen = SDL_GetWindowSurface(window_);
        if (screen == nullptr) {
            fail("cannot get the window's surface");
        }
        return screen;
    }

private:
    SDL_Window* window_;
    OnCycle cycle_;

    static void sdl_fill(SDL_Surface* screen, const SDL_Rect* area, Color color) {
        if (SDL_FillRect(screen, area, SDL_MapRGB(screen->format, color.r, color.g, color.b)) != 0) {
            fail("cannot fill");
        }
    }

    static void sdl_square(SDL_Surface* screen, Position corner, Color color) {
        const SDL_Rect square{corner.x, corner.y, GRID_SIZE, GRID_SIZE};
        sdl_fill(screen, &square, color);
    }

    // A 32-bit surface, as the window's is here: rows of pixels stored one by one.
    static void loop_fill(SDL_Surface* screen, int x, int y, int width, int height, Color color) {
        const Uint32 value = SDL_MapRGB(screen->format, color.r, color.g, color.b);
        for (int row = y; row < y + height; ++row) {
            auto* pixels = reinterpret_cast<Uint32*>(static_cast<Uint8*>(screen->pixels) + row * screen->pitch) + x;
            std::fill(pixels, pixels + width, value);
        }
    }

    static void blit_line(TTF_Font* font, SDL_Surface* screen, int length) {
        const SDL_Color ink{GRAY.r, GRAY.g, GRAY.b, SDL_ALPHA_OPAQUE};
        const std::string text = status_text(length, (20.0 + length) / 4.0);
        SDL_Surface* line = TTF_RenderUTF8_Blended(font, text.c_str(), ink);
        if (line == nullptr) {
            fail("cannot render the line");
        }
        SDL_Rect corner{STATUS_LINE_X, STATUS_LINE_Y, 0, 0};
        if (SDL_BlitSurface(line, nullptr, screen, &corner) != 0) {
            fail("cannot blit the line");
        }
        SDL_FreeSurface(line);
    }

    void present() const {
        if (SDL_UpdateWindowSurface(window_) != 0) {
            fail("cannot present");
        }
    }
};

SDL_Keycode arrow_towards(Position from, Position to) {
    if (to.x > from.x) return SDLK_RIGHT;
    if (to.x < from.x) return SDLK_LEFT;
    return to.y > from.y ? SDLK_DOWN : SDLK_UP;
}

// The game's snake laid on the cycle with its head on `head`, heading along it.
void lay_snake(Game& game, const OnCycle& cycle, int length, long head) {
    game.snake.length = length;
    game.snake.positions.clear();
    for (int i = 0; i < length; ++i) {
        game.snake.positions.push_back(cycle.at(head - i));
    }
    const Position from = cycle.at(head - 1);
    const Position to = cycle.at(head);
    game.snake.direction = Direction{(to.x - from.x) / GRID_SIZE, (to.y - from.y) / GRID_SIZE};
}

// One of the game's turns, the waits taken out, steered one cell on along the cycle from `head`.
void game_turn(Game& game, GameWindow& window, const OnCycle& cycle, int length, long head) {
    SDL_Event press{};
    press.type = SDL_KEYDOWN;
    press.key.state = SDL_PRESSED;
    press.key.keysym.sym = arrow_towards(cycle.at(head), cycle.at(head + 1));
    if (SDL_PushEvent(&press) < 0) {
        fail("cannot push the key press");
    }
    game.feed.position = cycle.at(head);  // the neck once the snake has moved
    game.process_events();
    game.run_logic();
    game.display_frame(window.screen());
    window.present();
    if (game.snake.positions.size() != static_cast<std::size_t>(length) ||
        game.snake.positions.front() != cycle.at(head + 1)) {
        throw std::runtime_error("the snake left the cycle at length " + std::to_string(length));
    }
}

std::vector<Uint8> frame_bytes(SDL_Surface* screen) {
    const auto* first = static_cast<const Uint8*>(screen->pixels);
    return std::vector<Uint8>(first, first + static_cast<std::size_t>(screen->pitch) * screen->h);
}

// CPU per frame and segment: the least-squares slope of the medians over the lengths.
double slope(const std::vector<double>& cost_us) {
    double mean_length = 0;
    double mean_cost = 0;
    for (std::size_t i = 0; i < cost_us.size(); ++i) {
        mean_length += LENGTHS[i];
        mean_cost += cost_us[i];
    }
    mean_length /= static_cast<double>(cost_us.size());
    mean_cost /= static_cast<double>(cost_us.size());
    double covariance = 0;
    double variance = 0;
    for (std::size_t i = 0; i < cost_us.size(); ++i) {
        covariance += (LENGTHS[i] - mean_length) * (cost_us[i] - mean_cost);
        variance += (LENGTHS[i] - mean_length) * (LENGTHS[i] - mean_length);
    }
    return covariance / variance;
}

// A crash would add a second-long turn that says nothing about drawing; none is meant to come.
void no_pause(std::chrono::milliseconds) {}

// Keeps the whole run on the core it started on, so that every side meets the same caches.
void pin_to_one_core() {
    const int core = sched_getcpu();
    if (core < 0) {
        throw std::runtime_error("cannot tell which core the run is on");
    }
    cpu_set_t one{};
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
        throw std::runtime_error("cannot pin the run to one core");
    }
}

void run(int rounds, long frames) {
    pin_to_one_core();
    set_pause_function(no_pause);
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    TTF_Init();
    {
        GameWindow window;
        Game game;
        const std::vector<Position> cells = board_cycle();
        const OnCycle cycle{cells};
        Floors floors(window.handle(), cycle);
        if (floors.surface()->format->BytesPerPixel != 4) {
            throw std::runtime_error("the window's surface is not of 32-bit pixels");
        }

        // The game's frame and each floor's, drawn for the same snake, must be the same bytes.
        for (const int length : LENGTHS) {
            lay_snake(game, cycle, length, 1500);
            game_turn(game, window, cycle, length, 1500);
            const std::vector<Uint8> by_game = frame_bytes(window.screen());
            floors.sdl_frame(length, 1501);
            if (frame_bytes(floors.surface()) != by_game) {
                throw std::runtime_error("the SDL floor's frame is not the game's at length " + std::to_string(length));
            }
            floors.limit_frame(length, 1501);
            if (frame_bytes(floors.surface()) != by_game) {
                throw std::runtime_error("the limit floor's frame is not the game's at length " +
                                         std::to_string(length));
            }
        }

        const std::size_t count = std::size(LENGTHS);
        std::vector<std::vector<double>> game_cpu(count), sdl_cpu(count), limit_cpu(count);
        std::vector<std::vector<double>> per_sdl(count), per_limit(count);
        const auto measure = [&](const std::function<void(long)>& frame) {
            const double start = cpu_us();
            for (long f = 0; f < frames; ++f) {
                frame(f);
            }
            return (cpu_us() - start) / static_cast<double>(frames);
        };
        for (int round = -1; round < rounds; ++round) {  // round -1 warms the caches and the font file
            for (std::size_t l = 0; l < count; ++l) {
                const int length = LENGTHS[l];
                long head = 2000;
                lay_snake(game, cycle, length, head);
                const double by_game = measure([&](long) { game_turn(game, window, cycle, length, head++); });
                const double by_sdl = measure([&](long f) { floors.sdl_frame(length, 2000 + f); });
                const double by_limit = measure([&](long f) { floors.limit_frame(length, 2000 + f); });
                if (round >= 0) {
                    game_cpu[l].push_back(by_game);
                    sdl_cpu[l].push_back(by_sdl);
                    limit_cpu[l].push_back(by_limit);
                    per_sdl[l].push_back(by_game / by_sdl);
                    per_limit[l].push_back(by_game / by_limit);
                }
            }
        }
        std::vector<double> game_medians, sdl_medians, limit_medians;
        for (std::size_t l = 0; l < count; ++l) {
            game_medians.push_back(median(game_cpu[l]));
            sdl_medians.push_back(median(sdl_cpu[l]));
            limit_medians.push_back(median(limit_cpu[l]));
            std::printf(
                "length=%d period_ms=%.3f game_cpu_us=%.1f sdl_floor_cpu_us=%.1f limit_floor_cpu_us=%.1f "
                "game_per_sdl_floor=%.3f game_per_limit_floor=%.3f\n",
                LENGTHS[l], 4000.0 / (20 + LENGTHS[l]), game_medians.back(), sdl_medians.back(), limit_medians.back(),
                median(per_sdl[l]), median(per_limit[l]));
        }
        std::printf("slope game_us=%.3f sdl_floor_us=%.3f limit_floor_us=%.3f\n", slope(game_medians),
                    slope(sdl_medians), slope(limit_medians));
    }
    TTF_Quit();
    SDL_Quit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_lengths ROUNDS FRAMES\n");
        return EXIT_FAILURE;
    }
    try {
        run(std::max(1, std::atoi(argv[1])), std::max(1L, std::atol(argv[2])));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_lengths: %s\n", failure.what());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
