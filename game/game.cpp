// Input, logic step and frame composition of the game.
#include "game/game.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

// What the frame shows on each cell of the board once everything is drawn: the board's white, or
// the value of the last square drawn there (the snake from its head back, then the food).
struct BoardCells {
    std::array<std::uint32_t, GRID_WIDTH * GRID_HEIGHT> value{};  // in the screen's pixel format
    std::array<std::uint64_t, GRID_HEIGHT> covered{};             // one bit a cell, one word a row of cells

    std::uint32_t at(int column, int row) const { return value[static_cast<std::size_t>(row * GRID_WIDTH + column)]; }
    bool is_covered(int column, int row) const { return (covered[static_cast<std::size_t>(row)] >> column & 1) != 0; }
};

// Fills `area` of the frame with `value`, a pixel of the screen's format.
void fill_frame(SDL_Surface* screen, const SDL_Rect& area, std::uint32_t value) {
    if (fill_area(screen, &area, value) != 0) {
        throw SdlError("cannot fill the frame");
    }
}

// The cells as the squares leave them, or nothing when a square does not lie exactly on a cell of
// the board: such a frame is drawn square by square instead.
std::optional<BoardCells> cells_as_drawn(const SDL_PixelFormat* format, const Snake& snake, const Feed& feed) {
    static_assert(GRID_WIDTH <= 64, "a row of the board's cells fits in one word");
    BoardCells cells;
    cells.value.fill(SDL_MapRGB(format, WHITE.r, WHITE.g, WHITE.b));
    const auto cover = [&](Position corner, Color color) {
        if (corner.x % GRID_SIZE != 0 || corner.y % GRID_SIZE != 0 || corner.x < 0 || corner.x >= SCREEN_WIDTH ||
            corner.y < 0 || corner.y >= SCREEN_HEIGHT) {
            return false;
        }
        const int column = corner.x / GRID_SIZE;
        const int row = corner.y / GRID_SIZE;
        cells.value[static_cast<std::size_t>(row * GRID_WIDTH + column)] =
            SDL_MapRGB(format, color.r, color.g, color.b);
        cells.covered[static_cast<std::size_t>(row)] |= std::uint64_t{1} << column;
        return true;
    };
    for (std::size_t i = 0; i < snake.positions.size(); ++i) {
        if (!cover(snake.positions[i], snake.segment_color(i))) {
            return std::nullopt;
        }
    }
    if (!cover(feed.position, feed.color)) {
        return std::nullopt;
    }
    return cells;
}

// The board drawn in reading order, each pixel once. Drawn square by square, a long snake's frame
// is written in 20-pixel pieces scattered over the whole board, which costs far more than the
// pixels themselves; here each row of cells is laid out in its top line and copied down to the
// lines below, as one fill of the frame would write it. Returns false, having drawn nothing, on a
// surface this way cannot write (one it must lock, or one clipped inside the board).
bool paint_board(SDL_Surface* screen, const BoardCells& cells) {
    const SDL_Rect board{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    SDL_Rect reachable{};
    if (screen->pixels == nullptr || SDL_MUSTLOCK(screen) || screen->format->BitsPerPixel < 8 ||
        SDL_IntersectRect(&board, &screen->clip_rect, &reachable) == SDL_FALSE ||
        SDL_RectEquals(&reachable, &board) == SDL_FALSE) {
        return false;
    }
    const auto pitch = static_cast<std::size_t>(screen->pitch);
    const auto line_bytes = static_cast<std::size_t>(SCREEN_WIDTH) * screen->format->BytesPerPixel;
    for (int row = 0; row < GRID_HEIGHT;) {
        if (cells.covered[static_cast<std::size_t>(row)] == 0) {  // rows of no square at all, in one fill
            int rows = 1;
            while (row + rows < GRID_HEIGHT && cells.covered[static_cast<std::size_t>(row + rows)] == 0) {
                ++rows;
            }
            fill_frame(screen, {0, row * GRID_SIZE, SCREEN_WIDTH, rows * GRID_SIZE}, cells.at(0, row));
            row += rows;
            continue;
        }
        const int top = row * GRID_SIZE;
        for (int column = 0; column < GRID_WIDTH;) {
            int run = 1;
            while (column + run < GRID_WIDTH && cells.at(column + run, row) == cells.at(column, row)) {
                ++run;
            }
            fill_frame(screen, {column * GRID_SIZE, top, run * GRID_SIZE, 1}, cells.at(column, row));
            column += run;
        }
        Uint8* const first = static_cast<Uint8*>(screen->pixels) + static_cast<std::size_t>(top) * pitch;
        for (int line = 1; line < GRID_SIZE; ++line) {
            std::memcpy(first + static_cast<std::size_t>(line) * pitch, first, line_bytes);
        }
        ++row;
    }
    return true;
}

// Puts back the squares the status line was drawn over: the line lies under every square.
void repaint_covered(SDL_Surface* screen, const BoardCells& cells, const SDL_Rect& line) {
    const int first_column = std::max(line.x / GRID_SIZE, 0);
    const int last_column = std::min((line.x + line.w - 1) / GRID_SIZE, GRID_WIDTH - 1);
    const int first_row = std::max(line.y / GRID_SIZE, 0);
    const int last_row = std::min((line.y + line.h - 1) / GRID_SIZE, GRID_HEIGHT - 1);
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
            if (cells.is_covered(column, row)) {
                fill_frame(screen, {column * GRID_SIZE, row * GRID_SIZE, GRID_SIZE, GRID_SIZE}, cells.at(column, row));
            }
        }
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
    // The board, the status line, the snake and the food, each over the last.
    const std::optional<BoardCells> cells = cells_as_drawn(screen->format, snake, feed);
    if (cells && paint_board(screen, *cells)) {
        repaint_covered(screen, *cells, draw_info(snake.length, speed, screen));
        return;
    }
    fill_frame(screen, {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}, SDL_MapRGB(screen->format, WHITE.r, WHITE.g, WHITE.b));
    draw_info(snake.length, speed, screen);
    snake.draw(screen);
    feed.draw(screen);
}

SDL_Rect Game::draw_info(int length, double speed, SDL_Surface* screen) {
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
    return SDL_Rect{STATUS_LINE_X, STATUS_LINE_Y, rendered->w, rendered->h};
}
