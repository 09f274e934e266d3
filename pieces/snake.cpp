// Movement, crash and drawing rules of the snake.
#include "pieces/snake.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <random>

#include "common/constants.hpp"
#include "common/draw.hpp"
#include "common/platform.hpp"

namespace {

constexpr std::chrono::seconds CRASH_PAUSE{1};

bool off_board(Position cell) { return cell.x < 0 || cell.x >= SCREEN_WIDTH || cell.y < 0 || cell.y >= SCREEN_HEIGHT; }

}  // namespace

Snake::Snake() { create(); }

void Snake::create() {
    static constexpr std::array<Direction, 4> headings{UP, DOWN, LEFT, RIGHT};
    length = 2;
    positions.assign(1, Position{SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2});
    std::uniform_int_distribution<std::size_t> pick(0, headings.size() - 1);
    direction = headings[pick(random_engine())];
}

void Snake::control(Direction xy) {
    if (xy.opposite() == direction) {
        return;
    }
    direction = xy;
}

void Snake::move() {
    const Position head = positions.front();
    const Position new_head{head.x + direction.dx * GRID_SIZE, head.y + direction.dy * GRID_SIZE};

    // The neck can never be hit, and the tail's cell counts even though the tail would leave it
    // in this very move.
    const bool hits_body =
        positions.size() > 2 && std::find(positions.begin() + 2, positions.end(), new_head) != positions.end();
    if (hits_body || off_board(new_head)) {
        pause_for(CRASH_PAUSE);
        create();
        return;
    }

    positions.insert(positions.begin(), new_head);
    if (positions.size() > static_cast<std::size_t>(length)) {
        positions.pop_back();
    }
}

void Snake::eat() { ++length; }

Color Snake::segment_color(std::size_t index) const {
    // Each product is formed and then truncated in double precision on purpose: the colours of
    // long snakes depend on it (length 56, segment 11 gets blue 29, not 30).
    const double red_step = 50.0 / (length - 1);
    const double blue_step = 150.0 / (length - 1);
    const double i = static_cast<double>(index);
    return Color{static_cast<std::uint8_t>(100 + red_step * i), 150, static_cast<std::uint8_t>(blue_step * i)};
}

void Snake::draw(SDL_Surface* screen) const {
    for (std::size_t i = 0; i < positions.size(); ++i) {
        fill_cell(screen, positions[i], segment_color(i));
    }
}
