// Whole turns of the frame loop in the real window on the dummy driver, on virtual time: a quit
// request lets its turn run to the end, a crash turn pauses and does not wait, and the first
// frame shows the snake after its first move.
#include "game/turn.hpp"

#include <optional>
#include <string>
#include <vector>

#include "game/frame_clock.hpp"
#include "game/game.hpp"
#include "game/window.hpp"
#include "tests/sdl_events.hpp"
#include "tests/support.hpp"

using test::cell_is;
using test::pixel;
using test::straight_snake;

namespace {

class TurnTest : public test::SeededSdlOnVirtualTime {
protected:
    void SetUp() override {
        test::SeededSdlOnVirtualTime::SetUp();
        window.emplace();
        clock.emplace(time.source());
        game.feed.position = {0, 580};  // out of the snake's way
    }

    void TearDown() override {
        window.reset();  // before SDL stops
        test::SeededSdlOnVirtualTime::TearDown();
    }

    bool turn() { return play_turn(game, *window, *clock); }

    std::optional<GameWindow> window;
    std::optional<FrameClock> clock;
    Game game;
};

TEST_F(TurnTest, TheFirstFrameShowsTheSnakeAfterItsFirstMoveAndTheStatusLine) {
    EXPECT_FALSE(turn());

    SDL_Surface* screen = window->screen();
    ASSERT_EQ(game.snake.positions.size(), 2U);
    EXPECT_EQ(game.snake.positions[1], (Position{400, 300}));
    EXPECT_TRUE(cell_is(screen, game.snake.positions[0], test::HEAD_GREEN));
    EXPECT_TRUE(cell_is(screen, {400, 300}, test::TAIL_GREY));
    EXPECT_TRUE(cell_is(screen, {0, 580}, test::FOOD_ORANGE));
    EXPECT_FALSE(cell_is(screen, {40, 20}, test::BOARD_WHITE)) << "the status line is drawn";
    EXPECT_EQ(time.delays, std::vector<std::uint32_t>{182}) << "then it waits a whole period at speed 5.5";
}

TEST_F(TurnTest, AQuitRequestStillMovesDrawsAndWaitsBeforeTheLoopEnds) {
    game.snake = straight_snake({200, 200}, RIGHT, 2);
    test::push_events({test::key_down(SDLK_DOWN), test::quit_request()});

    EXPECT_TRUE(turn());
    EXPECT_EQ(game.snake.positions.front(), (Position{200, 220})) << "the press before the request steered the move";
    EXPECT_TRUE(cell_is(window->screen(), {200, 220}, test::HEAD_GREEN)) << "the moved snake was drawn";
    EXPECT_EQ(time.delays, std::vector<std::uint32_t>{182});
}

TEST_F(TurnTest, ACrashTurnPausesASecondEvenWhenItIsTheLastAndShowsTheFreshSnake) {
    game.snake = straight_snake({780, 200}, RIGHT, 5);
    test::push_events({test::quit_request()});
    // The pause passes on the same virtual clock as the frame clock's waits.

    EXPECT_TRUE(turn());
    EXPECT_EQ(time.pauses, std::vector<long long>{1000});
    EXPECT_TRUE(time.delays.empty()) << "a turn longer than the period is followed at once";
    EXPECT_EQ(game.snake.positions, (std::vector<Position>{{400, 300}}));
    EXPECT_TRUE(cell_is(window->screen(), {400, 300}, test::HEAD_GREEN));
}

// The frame of a turn is on screen for the whole of the turn's wait; presented after it, every
// state would show a period late. In a window of another size than the board's the frame is drawn
// apart and reaches the window only when it is presented, so what the window holds while the
// clock waits tells whether it was. Twice the board's size: each cell is 40 window pixels.
TEST_F(TurnTest, EachTurnsFrameIsOnScreenBeforeItsWaitBegins) {
    SDL_SetWindowSize(window->handle(), 1600, 1200);
    game.snake = straight_snake({200, 200}, RIGHT, 2);
    struct Seen {
        Color head;
        Color tail;
    };
    std::vector<Seen> during_waits;
    time.while_blocked = [&] {
        SDL_Surface* shown = SDL_GetWindowSurface(window->handle());
        const auto centre_of = [&](Position cell) { return pixel(shown, cell.x * 2 + 20, cell.y * 2 + 20); };
        during_waits.push_back({centre_of(game.snake.positions[0]), centre_of(game.snake.positions[1])});
    };

    for (int i = 0; i < 3; ++i) {
        turn();
    }
    ASSERT_EQ(time.delays, (std::vector<std::uint32_t>{182, 182, 182}));
    ASSERT_EQ(during_waits.size(), 3U);
    EXPECT_EQ(game.snake.positions.front(), (Position{260, 200}));
    for (std::size_t i = 0; i < during_waits.size(); ++i) {
        SCOPED_TRACE("the wait of turn " + std::to_string(i + 1));
        EXPECT_EQ(during_waits[i].head, test::HEAD_GREEN) << "this turn's head";
        EXPECT_EQ(during_waits[i].tail, test::TAIL_GREY) << "this turn's tail";
    }
}

}  // namespace
