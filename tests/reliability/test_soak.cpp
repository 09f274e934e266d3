// Soak: a hundred thousand turns of the game's loop under virtual time, driven by a scripted
// player who chases the food, steers at random, reverses in-turn and crashes, with the snake's,
// the food's and the clock's rules checked after every single turn, and the descriptors and heap
// that ten thousand frames drawn with the real font leave held.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/sdl_handles.hpp"
#include "expected_periods.hpp"
#include "game/frame_clock.hpp"
#include "game/game.hpp"
#include "resource_use.hpp"
#include "scripted_input.hpp"
#include "tests/support.hpp"

namespace {

using namespace reliability;

constexpr int SOAK_TURNS = 100'000;
constexpr int DRAW_EVERY = 10;  // frames are drawn on a sample of turns: the font is opened per frame
// What the game holds is taken after this many frames, once caches have filled, and again at the
// end; in between the same must be held. A font file left open on every frame would be 9,000
// descriptors and some 40 MB of heap; what a long snake and SDL's event queue may take is far less.
constexpr int SETTLED_FRAMES = 1'000;
constexpr std::size_t HEAP_GROWTH_LIMIT = 256 * 1024;
using test::CENTRE;
constexpr std::array<Direction, 4> HEADINGS{UP, DOWN, LEFT, RIGHT};

using test::step;

bool on_board(Position cell) {
    return cell.x >= 0 && cell.x <= oracle::BOARD_WIDTH - oracle::CELL && cell.y >= 0 &&
           cell.y <= oracle::BOARD_HEIGHT - oracle::CELL && cell.x % oracle::CELL == 0 && cell.y % oracle::CELL == 0;
}

// Would a move onto `cell` crash? The neck and the head are never hit; the tail's cell counts.
bool crashes(const std::vector<Position>& body, Position cell) {
    return !on_board(cell) || (body.size() > 2 && std::find(body.begin() + 2, body.end(), cell) != body.end());
}

std::string describe(Position p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// The rules that hold between any two turns. `reversed` tells whether this turn's move went
// back onto the cell of the snake's second segment, the one way two segments come to share a
// cell. Returns what is broken, or nothing.
std::string broken_invariant(const Game& game, bool reversed) {
    const Snake& snake = game.snake;
    const auto& body = snake.positions;
    if (body.empty()) return "the snake has no segments";
    if (snake.length < 2) return "length " + std::to_string(snake.length) + " below 2";
    if (body.size() > static_cast<std::size_t>(snake.length)) {
        return std::to_string(body.size()) + " segments for length " + std::to_string(snake.length);
    }
    if (std::find(HEADINGS.begin(), HEADINGS.end(), snake.direction) == HEADINGS.end()) {
        return "heading is not one of the four directions";
    }
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (!on_board(body[i])) return "segment " + std::to_string(i) + " off the grid at " + describe(body[i]);
        if (i > 0 && std::abs(body[i].x - body[i - 1].x) + std::abs(body[i].y - body[i - 1].y) != oracle::CELL) {
            return "segments " + std::to_string(i - 1) + " and " + std::to_string(i) + " are not one step apart";
        }
        for (std::size_t j = i + 1; j < body.size(); ++j) {
            if (body[i] != body[j]) continue;
            if (j - i != 2) return "segments " + std::to_string(i) + " and " + std::to_string(j) + " share a cell";
            if (i == 0 && !reversed) return "the head landed on a body cell without an in-turn reversal";
        }
    }
    if (!on_board(game.feed.position)) return "the food is off the grid at " + describe(game.feed.position);
    if (game.feed.color != test::FOOD_ORANGE) return "the food is not orange";
    if (game.speed != (20.0 + snake.length) / 4.0) return "speed does not follow length";
    return {};
}

Uint32 pixel_at(const SDL_Surface* surface, Position cell) {
    const int x = cell.x + oracle::CELL / 2;
    const int y = cell.y + oracle::CELL / 2;
    return static_cast<const Uint32*>(surface->pixels)[y * surface->pitch / 4 + x];
}

// A player who mostly chases the food without running into anything, now and then hammers the
// arrows, reverses within a turn or sits idle, and fidgets with the mouse and other keys.
class ScriptedPlayer {
public:
    explicit ScriptedPlayer(unsigned seed) : random_(seed) {}

    std::vector<SDL_Event> turn(const Game& game) {
        if (chance(1.0 / 150)) {
            const double roll = std::uniform_real_distribution<double>(0, 1)(random_);
            mode_ = roll < 0.75 ? Mode::chase : roll < 0.93 ? Mode::wild : Mode::idle;
        }
        std::vector<SDL_Event> events;
        const int noise = chance(0.3) ? std::uniform_int_distribution<int>(1, 6)(random_) : 0;
        for (int i = 0; i < noise; ++i) events.push_back(noise_event(random_));

        const Direction heading = game.snake.direction;
        switch (mode_) {
            case Mode::chase:
                if (chance(0.01)) {
                    // Turn back within one turn: a perpendicular press, then the reverse.
                    const Direction side{heading.dy, heading.dx};
                    events.push_back(key_down(arrow_keycode(side)));
                    events.push_back(key_down(arrow_keycode(heading.opposite())));
                } else if (const Direction wanted = chase(game); wanted != heading) {
                    events.push_back(key_down(arrow_keycode(wanted)));
                }
                break;
            case Mode::wild:
                for (int i = std::uniform_int_distribution<int>(0, 3)(random_); i > 0; --i) {
                    events.push_back(random_arrow_press(random_));
                }
                break;
            case Mode::idle: break;
        }
        std::shuffle(events.begin(), events.begin() + noise, random_);
        return events;
    }

private:
    enum class Mode { chase, wild, idle };

    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    // The safe heading that gets closest to the food, keeping the current one on a tie.
    Direction chase(const Game& game) {
        const auto& body = game.snake.positions;
        const Position food = game.feed.position;
        Direction best = game.snake.direction;
        int best_score = score(body, step(body.front(), best), food);
        std::array<Direction, 4> order = HEADINGS;
        std::shuffle(order.begin(), order.end(), random_);
        for (const Direction heading : order) {
            if (heading == game.snake.direction.opposite()) continue;
            const int candidate = score(body, step(body.front(), heading), food);
            if (candidate < best_score) {
                best = heading;
                best_score = candidate;
            }
        }
        return best;
    }

    static int score(const std::vector<Position>& body, Position cell, Position food) {
        if (crashes(body, cell)) return 1'000'000;
        return std::abs(cell.x - food.x) + std::abs(cell.y - food.y);
    }

    std::mt19937 random_;
    Mode mode_ = Mode::chase;
};

struct Tally {
    int crashes = 0;
    int meals = 0;
    int reversals = 0;
    int reset_meals = 0;  // food on the centre cell eaten by the fresh snake in the crash turn
    int longest = 0;
    int frames = 0;
};

TEST(Soak, AHundredThousandScriptedTurnsKeepEveryRuleOfTheSnakeTheFoodAndTheClock) {
    ASSERT_NO_FATAL_FAILURE(start_sdl_video());
    ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
    ASSERT_EQ(chdir(DOVRANE_SOURCE_DIR), 0);  // the status line's font is found from here
    const SurfacePtr screen(
        SDL_CreateRGBSurfaceWithFormat(0, oracle::BOARD_WIDTH, oracle::BOARD_HEIGHT, 32, SDL_PIXELFORMAT_RGB888));
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    const Uint32 orange = SDL_MapRGB(screen->format, test::FOOD_ORANGE.r, test::FOOD_ORANGE.g, test::FOOD_ORANGE.b);
    const Uint32 white = SDL_MapRGB(screen->format, test::BOARD_WHITE.r, test::BOARD_WHITE.g, test::BOARD_WHITE.b);

    test::VirtualTime time(1'000);
    time.take_over_the_pause();
    random_engine().seed(424242);
    ScriptedPlayer player(1717);
    Game game;
    FrameClock clock(time.source());
    std::uint32_t last_wait_end = time.now;
    Tally tally;
    long settled_descriptors = -1;
    std::size_t settled_heap = 0;

    for (int turn = 0; turn < SOAK_TURNS; ++turn) {
        const std::vector<SDL_Event> events = player.turn(game);
        push_events(events);
        const Snake before = game.snake;
        const Position food_before = game.feed.position;
        const Direction heading = heading_after(before.direction, events);
        const std::size_t pauses_before = time.pauses.size();

        ASSERT_FALSE(game.process_events()) << "turn " << turn;
        ASSERT_EQ(game.snake.direction, heading) << "turn " << turn;
        ASSERT_EQ(queued_event_count(), 0) << "turn " << turn;
        const Position new_head = step(before.positions.front(), heading);
        const bool should_crash = crashes(before.positions, new_head);
        const bool reversed = before.positions.size() > 1 && new_head == before.positions[1];

        game.run_logic();

        const auto& body = game.snake.positions;
        const bool crashed = time.pauses.size() != pauses_before;
        ASSERT_EQ(crashed, should_crash) << "turn " << turn << ": move to " << describe(new_head);
        bool ate = false;
        if (crashed) {
            ++tally.crashes;
            ASSERT_EQ(time.pauses.back(), 1000) << "turn " << turn;
            ASSERT_EQ(body, std::vector<Position>{CENTRE}) << "turn " << turn;
            ate = food_before == CENTRE;
            tally.reset_meals += ate;
            ASSERT_EQ(game.snake.length, ate ? 3 : 2) << "turn " << turn;
        } else {
            const std::size_t expected_size = std::min(before.positions.size() + 1, std::size_t(before.length));
            ASSERT_EQ(body.size(), expected_size) << "turn " << turn;
            ASSERT_EQ(body.front(), new_head) << "turn " << turn;
            ASSERT_TRUE(std::equal(body.begin() + 1, body.end(), before.positions.begin()))
                << "turn " << turn << ": the body did not follow the head";
            ate = new_head == food_before;
            ASSERT_EQ(game.snake.length, before.length + (ate ? 1 : 0)) << "turn " << turn;
            tally.reversals += reversed;
        }
        tally.meals += ate;
        if (!ate) {
            ASSERT_EQ(game.feed.position, food_before) << "turn " << turn << ": the food moved uneaten";
        }
        tally.longest = std::max(tally.longest, game.snake.length);
        const std::string broken = broken_invariant(game, reversed && !crashed);
        ASSERT_EQ(broken, "") << "turn " << turn;

        if (turn % DRAW_EVERY == 0) {
            ASSERT_NO_THROW(game.display_frame(screen.get())) << "turn " << turn;
            ++tally.frames;
            if (tally.frames == SETTLED_FRAMES) {
                settled_descriptors = open_descriptors();
                settled_heap = heap_bytes_in_use();
            }
            ASSERT_EQ(pixel_at(screen.get(), game.feed.position), orange) << "turn " << turn;
            for (const Position segment : body) {
                if (segment != game.feed.position) {
                    ASSERT_NE(pixel_at(screen.get(), segment), white) << "turn " << turn << ": segment not drawn";
                }
            }
        }

        clock.wait(game.speed);
        time.delays.clear();  // not read here, and left to grow it would count as the game's heap
        const std::uint32_t turn_took = time.now - last_wait_end;
        ASSERT_EQ(turn_took, crashed ? 1000u : expected_period_ms(game.snake.length)) << "turn " << turn;
        last_wait_end = time.now;
    }

    // The script must really have played: without these the checks above prove little.
    ASSERT_GT(tally.frames, SETTLED_FRAMES);
    const long descriptors = open_descriptors();
    const std::size_t heap = heap_bytes_in_use();
    EXPECT_EQ(descriptors, settled_descriptors)
        << "open file descriptors after " << SETTLED_FRAMES << " frames and after " << tally.frames;
    EXPECT_LE(heap, settled_heap + HEAP_GROWTH_LIMIT)
        << "heap bytes in use after " << SETTLED_FRAMES << " frames: " << settled_heap << "; after " << tally.frames
        << ": " << heap;
    std::cout << "soak: heap in use " << settled_heap << " bytes after " << SETTLED_FRAMES << " frames, " << heap
              << " after " << tally.frames << "; " << descriptors << " descriptors open\n";

    std::ostringstream summary;
    summary << tally.crashes << " crashes, " << tally.meals << " meals (" << tally.reset_meals
            << " by a freshly reset snake), " << tally.reversals << " in-turn reversals, longest " << tally.longest
            << ", " << tally.frames << " frames drawn";
    RecordProperty("summary", summary.str());
    std::cout << "soak: " << summary.str() << '\n';
    EXPECT_GE(tally.crashes, 250);
    EXPECT_GE(tally.meals, 1'400);
    EXPECT_GE(tally.reversals, 1'000);
    EXPECT_GE(tally.longest, 40);

    TTF_Quit();
    SDL_Quit();
}

}  // namespace
