// Input floods: thousands of key, mouse and window events queued in one turn must all be read in
// that turn, in order, with the reversal rule applied press by press; a close request buried in
// a flood ends the handling there; input that arrives while the game is blocked waits for the
// next turn; and no turn of a flooded run is held up.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <vector>

#include "common/constants.hpp"
#include "common/sdl_handles.hpp"
#include "expected_periods.hpp"
#include "game/frame_clock.hpp"
#include "game/game.hpp"
#include "scripted_input.hpp"
#include "tests/support.hpp"

namespace {

using namespace reliability;

constexpr int FLOOD_SIZE = 10'000;
using test::CENTRE;

class InputFlood : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(start_sdl_video());
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
        // The status line's font is found under the working directory.
        ASSERT_EQ(chdir(DOVRANE_SOURCE_DIR), 0);
    }

    void SetUp() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        random_engine().seed(20240611);
    }

    // A fresh snake on the centre cell with a known heading.
    static void aim(Game& game, Direction heading) {
        game.snake.create();
        game.snake.direction = heading;
    }

    // `key_events` key events (three in five of them arrow presses) mixed with `other_events`
    // mouse, window and text events, in random order.
    static std::vector<SDL_Event> flood(std::mt19937& random, int key_events, int other_events) {
        std::vector<SDL_Event> events;
        std::bernoulli_distribution arrow(0.6);
        for (int i = 0; i < key_events; ++i) {
            SDL_Event event;
            do {
                event = arrow(random) ? random_arrow_press(random) : noise_event(random);
            } while (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP);
            events.push_back(event);
        }
        for (int i = 0; i < other_events; ++i) {
            SDL_Event event;
            do {
                event = noise_event(random);
            } while (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP);
            events.push_back(event);
        }
        std::shuffle(events.begin(), events.end(), random);
        return events;
    }
};

TEST_F(InputFlood, TenThousandKeyEventsAmongMouseAndWindowEventsAreAllReadInOneTurnInOrder) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        Game game;
        aim(game, RIGHT);
        const std::vector<SDL_Event> events = flood(random, FLOOD_SIZE, 3'000);
        const Direction expected = heading_after(RIGHT, events);
        push_events(events);
        ASSERT_EQ(queued_event_count(), static_cast<int>(events.size()));

        EXPECT_FALSE(game.process_events());
        EXPECT_EQ(queued_event_count(), 0) << "part of the flood was left for a later turn";
        EXPECT_EQ(game.snake.direction, expected);

        game.run_logic();
        ASSERT_EQ(game.snake.positions.size(), 2u);
        EXPECT_EQ(game.snake.positions[0],
                  (Position{CENTRE.x + expected.dx * oracle::CELL, CENTRE.y + expected.dy * oracle::CELL}));
    }
}

// The presses are scattered through ten thousand events that must not count: releases,
// repeats, other keys, the mouse, the window and text.
TEST_F(InputFlood, OnlyTheOrderOfThePressesDecidesTheHeadingWhateverFloodsAroundThem) {
    struct Case {
        Direction heading;
        std::vector<Direction> presses;
        Direction expected;
    };
    const std::vector<Case> cases{
        {RIGHT, {UP, LEFT}, LEFT},                // Left judged against Up: an in-turn reversal
        {RIGHT, {LEFT, UP}, UP},                  // Left refused, then Up taken
        {RIGHT, {UP, DOWN}, UP},                  // Down is the reverse of the Up just taken
        {RIGHT, {LEFT}, RIGHT},                   // a lone reversal is refused
        {RIGHT, {UP, LEFT, RIGHT}, LEFT},         // Right refused against the Left just taken
        {RIGHT, {UP, LEFT, DOWN, RIGHT}, RIGHT},  // each press square to the one before: all taken
        {DOWN, {UP, UP, LEFT, RIGHT}, LEFT},      // repeated refusals change nothing
        {LEFT, {}, LEFT},                         // noise alone steers nothing
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "presses " << c.presses.size() << ", expected (" << c.expected.dx << ", "
                                        << c.expected.dy << ")");
        std::vector<SDL_Event> events;
        for (int i = 0; i < FLOOD_SIZE; ++i) events.push_back(noise_event(random));
        // Ascending random slots keep the presses in their order.
        std::vector<std::size_t> slots;
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            slots.push_back(std::uniform_int_distribution<std::size_t>(0, events.size())(random));
        }
        std::sort(slots.begin(), slots.end());
        for (std::size_t i = c.presses.size(); i-- > 0;) {
            events.insert(events.begin() + static_cast<std::ptrdiff_t>(slots[i]),
                          key_down(arrow_keycode(c.presses[i]), i % 2 ? Uint16{KMOD_LCTRL} : Uint16{KMOD_NONE}));
        }

        Game game;
        aim(game, c.heading);
        push_events(events);
        EXPECT_FALSE(game.process_events());
        EXPECT_EQ(queued_event_count(), 0);
        EXPECT_EQ(game.snake.direction, c.expected);
    }
}

TEST_F(InputFlood, ACloseRequestBuriedInAFloodEndsTheHandlingAndDropsTheRest) {
    for (const int quit_at : {0, 1, FLOOD_SIZE / 2, FLOOD_SIZE - 1, FLOOD_SIZE}) {
        SCOPED_TRACE(testing::Message() << "close request after " << quit_at << " events");
        std::mt19937 random(static_cast<unsigned>(quit_at) + 11);
        std::vector<SDL_Event> events = flood(random, FLOOD_SIZE, 0);
        const std::vector<SDL_Event> before(events.begin(), events.begin() + quit_at);
        const Direction expected = heading_after(RIGHT, before);
        // Right behind the close request, a press that would turn the snake if it were read.
        const Direction turn{expected.dy, expected.dx};
        events.insert(events.begin() + quit_at, {quit_request(), key_down(arrow_keycode(turn))});

        Game game;
        aim(game, RIGHT);
        push_events(events);
        EXPECT_TRUE(game.process_events());
        EXPECT_EQ(game.snake.direction, expected) << "a press after the close request was read";
        EXPECT_EQ(queued_event_count(), 0) << "events after the close request were left in the queue";

        EXPECT_FALSE(game.process_events()) << "nothing is left for another turn";
        EXPECT_EQ(game.snake.direction, expected);
    }
}

TEST_F(InputFlood, InputThatArrivesDuringTheCrashPauseSteersTheFreshSnakeNextTurn) {
    test::VirtualTime time(1'000);
    time.take_over_the_pause();
    std::mt19937 random(5);
    std::vector<SDL_Event> during_pause = flood(random, FLOOD_SIZE, 1'000);
    time.while_blocked = [&] { push_events(during_pause); };

    Game game;
    game.snake.positions = {{780, 300}, {760, 300}};
    game.snake.direction = RIGHT;
    game.feed.position = {0, 0};
    ASSERT_FALSE(game.process_events());
    game.run_logic();
    ASSERT_EQ(time.pauses.size(), 1u);
    ASSERT_EQ(game.snake.positions, std::vector<Position>{CENTRE});
    EXPECT_EQ(queued_event_count(), static_cast<int>(during_pause.size()))
        << "input that arrived during the pause was lost or read at once";

    time.while_blocked = nullptr;
    const Direction expected = heading_after(game.snake.direction, during_pause);
    EXPECT_FALSE(game.process_events());
    EXPECT_EQ(game.snake.direction, expected);
    EXPECT_EQ(queued_event_count(), 0);
}

TEST_F(InputFlood, ACloseRequestThatArrivesDuringTheFrameWaitEndsTheNextTurn) {
    test::VirtualTime time(1'000);
    time.take_over_the_pause();
    std::mt19937 random(6);
    std::vector<SDL_Event> during_wait = flood(random, FLOOD_SIZE / 2, 0);
    during_wait.push_back(quit_request());
    const std::vector<SDL_Event> rest = flood(random, FLOOD_SIZE / 2, 0);
    during_wait.insert(during_wait.end(), rest.begin(), rest.end());

    Game game;
    aim(game, UP);
    FrameClock clock(time.source());
    EXPECT_FALSE(game.process_events());
    game.run_logic();
    time.while_blocked = [&] { push_events(during_wait); };
    clock.wait(game.speed);
    time.while_blocked = nullptr;

    EXPECT_TRUE(game.process_events());
    EXPECT_EQ(queued_event_count(), 0);
}

// Fifty turns in a row, each with a fresh flood, run as the game's loop runs them: every turn
// reads its whole flood, and each wait ends exactly one period after the one before (a second
// after it when the snake crashed), so no flood holds a turn up or shifts the turns after it.
TEST_F(InputFlood, EveryTurnOfAFloodedRunReadsItsFloodAndKeepsThePace) {
    test::VirtualTime time(1'000);
    time.take_over_the_pause();
    std::mt19937 random(8);
    const SurfacePtr screen(
        SDL_CreateRGBSurfaceWithFormat(0, oracle::BOARD_WIDTH, oracle::BOARD_HEIGHT, 32, SDL_PIXELFORMAT_RGB888));
    ASSERT_NE(screen, nullptr) << SDL_GetError();

    Game game;
    FrameClock clock(time.source());
    std::uint32_t last_wait_end = time.now;
    for (int turn = 0; turn < 50; ++turn) {
        SCOPED_TRACE(testing::Message() << "turn " << turn);
        const std::vector<SDL_Event> events = flood(random, FLOOD_SIZE, 500);
        const Direction expected = heading_after(game.snake.direction, events);
        push_events(events);
        const std::size_t pauses_before = time.pauses.size();

        ASSERT_FALSE(game.process_events());
        ASSERT_EQ(queued_event_count(), 0);
        ASSERT_EQ(game.snake.direction, expected);
        game.run_logic();
        ASSERT_NO_THROW(game.display_frame(screen.get()));
        clock.wait(game.speed);

        const bool crashed = time.pauses.size() != pauses_before;
        const std::uint32_t turn_took = time.now - last_wait_end;
        ASSERT_EQ(turn_took, crashed ? 1000u : expected_period_ms(game.snake.length));
        last_wait_end = time.now;
    }
}

}  // namespace
