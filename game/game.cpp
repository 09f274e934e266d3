// Input, logic step and frame composition of the game.
#include "game/game.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/draw.hpp"
#include "common/sdl_error.hpp"
#include "common/sdl_handles.hpp"
#include "game/asset_path.hpp"
#include "game/font_file.hpp"
#include "game/status_line.hpp"
#include "game/system.hpp"

namespace {

std::optional<Direction> arrow_direction(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP: return UP;
        case SDLK_DOWN: return DOWN;
        case SDLK_LEFT: return LEFT;
        case SDLK_RIGHT: return RIGHT;
        default: return std::nullopt;
    }
}

// Everything queued right now, in order of arrival; later events wait for the next turn.
std::vector<SDL_Event> take_pending_events() {
    SDL_PumpEvents();
    const int pending = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (pending < 0) {
        throw SdlError("cannot read the event queue");
    }
    if (pending == 0) {
        return {};  // asked for none, SDL would count the queue instead of taking from it
    }
    std::vector<SDL_Event> batch(static_cast<std::size_t>(pending));
    const int taken = SDL_PeepEvents(batch.data(), pending, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (taken < 0) {
        throw SdlError("cannot read the event queue");
    }
    batch.resize(static_cast<std::size_t>(taken));
    return batch;
}

// The board's white wherever no square will lie: a square's pixels end up its own colour,
// whatever lay under it, so the cells of a long snake are not written twice. Cells are counted
// covered only when a square fills them exactly.
void fill_board_around(SDL_Surface* screen, const Snake& snake, const Feed& feed) {
    static_assert(GRID_WIDTH <= 64, "a row of the board's cells fits in one word");
    std::array<std::uint64_t, GRID_HEIGHT> covered{};  // one bit a cell, one word a row of cells
    const auto cover = [&](Position corner) {
        if (corner.x % GRID_SIZE == 0 && corner.y % GRID_SIZE == 0 && corner.x >= 0 && corner.x < SCREEN_WIDTH &&
            corner.y >= 0 && corner.y < SCREEN_HEIGHT) {
            covered[static_cast<std::size_t>(corner.y / GRID_SIZE)] |= std::uint64_t{1} << (corner.x / GRID_SIZE);
        }
    };
    for (const Position corner : snake.positions) {
        cover(corner);
    }
    cover(feed.position);
    const std::uint32_t white = SDL_MapRGB(screen->format, WHITE.r, WHITE.g, WHITE.b);
    const auto fill = [&](int column, int row, int columns, int rows) {
        const SDL_Rect area{column * GRID_SIZE, row * GRID_SIZE, columns * GRID_SIZE, rows * GRID_SIZE};
        if (fill_area(screen, &area, white) != 0) {
            throw SdlError("cannot fill the frame");
        }
    };
    for (int row = 0; row < GRID_HEIGHT;) {
        if (covered[static_cast<std::size_t>(row)] == 0) {  // rows of no square at all, in one fill
            int rows = 1;
            while (row + rows < GRID_HEIGHT && covered[static_cast<std::size_t>(row + rows)] == 0) {
                ++rows;
            }
            fill(0, row, GRID_WIDTH, rows);
            row += rows;
            continue;
        }
        const std::uint64_t cells = covered[static_cast<std::size_t>(row)];
        for (int column = 0; column < GRID_WIDTH;) {
            int run = 0;
            while (column + run < GRID_WIDTH && (cells >> (column + run) & 1) == 0) {
                ++run;
            }
            if (run > 0) {
                fill(column, row, run, 1);
            }
            column += run + 1;  // past the covered cell that ended the run
        }
        ++row;
    }
}

}  // namespace

bool Game::process_events() {
    for (const SDL_Event& event : take_pending_events()) {
        if (event.type == SDL_QUIT) {
            return true;
        }
        // A held key reports repeats; only the first key-down is a press.
        if (event.type != SDL_KEYDOWN || event.key.repeat != 0) {
            continue;
        }
        if (const auto direction = arrow_direction(event.key.keysym.sym)) {
            snake.control(*direction);
        }
    }
    return false;
}

void Game::run_logic() {
    snake.move();
    check_eat(snake, feed);
    speed = (20.0 + snake.length) / 4.0;
}

void Game::check_eat(Snake& snake, Feed& feed) {
    if (snake.positions.front() == feed.position) {
        snake.eat();
        feed.create();
    }
}

void Game::display_frame(SDL_Surface* screen) {
    fill_board_around(screen, snake, feed);
    draw_info(snake.length, speed, screen);
    snake.draw(screen);
    feed.draw(screen);
}

void Game::draw_info(int length, double speed, SDL_Surface* screen) {
    const std::string text = status_text(length, speed);
    const std::string font_path = resource_path(FONT_FILE);

    // The font is opened and closed on every frame, so a replaced font file shows at once; its
    // file's bytes are mapped only until the line is drawn, before the frame is presented.
    const MappedFont font(font_path);
    const SDL_Color ink{GRAY.r, GRAY.g, GRAY.b, SDL_ALPHA_OPAQUE};
    const SurfacePtr rendered(TTF_RenderUTF8_Blended(font.get(), text.c_str(), ink));
    if (!rendered) {
        throw SdlError("cannot render the status line in the font " + path_in_report(font_path));
    }
    SDL_Rect corner{STATUS_LINE_X, STATUS_LINE_Y, 0, 0};
    if (blend_image(rendered.get(), screen, &corner) != 0) {
        throw SdlError("cannot draw the status line");
    }
}
