// The game object: reading the player's input from SDL's queue, the logic step and the frame.
#include "game/game.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "game/window.hpp"
#include "tests/sdl_events.hpp"
#include "tests/support.hpp"

using test::cell_is;
using test::event_of_type;
using test::key_down;
using test::key_up;
using test::make_frame;
using test::pixel;
using test::quit_request;
using test::straight_snake;

namespace {

using test::queued_event_count;

// Each batch is pushed into an empty queue.
class GameEvents : public test::SeededSdlOnVirtualTime {
protected:
    // Empties the queue before filling it, because SDL may have put events there by itself;
    // process_events then meets the batch and nothing else.
    void push(const std::vector<SDL_Event>& batch) {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        test::push_events(batch);
    }
};

// The order within a batch matters because one turn may hold several presses. Heading right, Left
// alone is refused as the reverse, yet Up then Left is accepted: Up makes the heading UP, and LEFT
// is no longer its reverse.
TEST_F(GameEvents, EachPressIsJudgedAgainstTheHeadingThePressBeforeLeft) {
    struct Case {
        const char* name;
        Direction heading;
        std::vector<SDL_Event> batch;
        Direction expected;
    };
    SDL_Event mouse = event_of_type(SDL_MOUSEMOTION);
    SDL_Event window = event_of_type(SDL_WINDOWEVENT);
    const std::vector<Case> cases{
        {"up then left while heading right", RIGHT, {key_down(SDLK_UP), key_down(SDLK_LEFT)}, LEFT},
        {"the reverse alone is refused", RIGHT, {key_down(SDLK_LEFT)}, RIGHT},
        {"down arrow", LEFT, {key_down(SDLK_DOWN)}, DOWN},
        {"right arrow", UP, {key_down(SDLK_RIGHT)}, RIGHT},
        {"the last press sets this turn's heading", UP, {key_down(SDLK_LEFT), key_down(SDLK_DOWN)}, DOWN},
        {"modifiers held", UP, {key_down(SDLK_LEFT, KMOD_LSHIFT | KMOD_LCTRL | KMOD_LALT)}, LEFT},
        {"a held key's repeats are not presses", UP, {key_down(SDLK_LEFT, KMOD_NONE, true)}, UP},
        {"releases, other keys, mouse and window events",
         UP,
         {key_up(SDLK_LEFT), key_down(SDLK_a), key_down(SDLK_SPACE), key_down(SDLK_KP_4), mouse, window},
         UP},
    };
    for (const Case& c : cases) {
        Game game;
        game.snake.direction = c.heading;
        push(c.batch);
        EXPECT_FALSE(game.process_events()) << c.name;
        EXPECT_EQ(game.snake.direction, c.expected) << c.name;
        EXPECT_EQ(queued_event_count(), 0) << c.name << ": the whole queue is taken in one turn";
    }
}

TEST_F(GameEvents, AQuitRequestDropsTheRestOfItsBatch) {
    Game game;
    game.snake.direction = RIGHT;
    // Left is a legal turn from UP, so had reading gone on after the request, the heading would
    // end as LEFT. The UP expected below therefore shows that it stopped at the request.
    push({key_down(SDLK_UP), quit_request(), key_down(SDLK_LEFT)});
    EXPECT_TRUE(game.process_events());
    EXPECT_EQ(game.snake.direction, UP) << "the press before the request counts, the one after does not";
    EXPECT_EQ(queued_event_count(), 0);

    push({});
    EXPECT_FALSE(game.process_events()) << "an empty queue is no quit request";
}

class GameLogic : public test::SeededSdlOnVirtualTime {};

// The speed follows from the length as (20 + length) / 4: 5.5 at length 2, 5.75 after the first
// meal, 7.5 at length 10 after the eighth.
TEST_F(GameLogic, EachFoodEatenAddsAQuarterToTheSpeed) {
    Game game;
    game.snake = straight_snake({100, 100}, RIGHT, 2);
    for (int eaten = 1; eaten <= 8; ++eaten) {
        // A meal puts the food on a random cell, so it is laid one step ahead of the head again
        // before each turn. Eight steps from x = 100 end at 260, well inside the board.
        const Position next = test::step(game.snake.positions.front(), RIGHT);
        game.feed.position = next;
        game.run_logic();
        EXPECT_EQ(game.snake.length, 2 + eaten);
        EXPECT_DOUBLE_EQ(game.speed, 5.5 + 0.25 * eaten);
        // Within run_logic the move comes before the meal. The first move finds two segments at
        // length 2 and drops the tail; the meal then raises the length to 3, leaving two segments
        // until the next move adds the third.
        EXPECT_EQ(game.snake.positions.size(), static_cast<std::size_t>(game.snake.length - 1))
            << "the square for this food comes with the next move";
    }
    // Nothing is laid ahead this time, but the last meal's random cell may by chance be the next
    // one. The expected speed is therefore worked out from the length as it stands: 7.5 at 10, or
    // 7.75 at 11.
    game.run_logic();
    EXPECT_DOUBLE_EQ(game.speed, (20.0 + game.snake.length) / 4);
}

TEST_F(GameLogic, OnlyTheHeadEatsAndOnlyAfterTheMove) {
    Game game;
    game.snake = straight_snake({400, 300}, RIGHT, 2);
    // One segment at length 2 means the coming move adds one instead of dropping the tail: the
    // head goes to (420, 300) and a segment stays on the food at (400, 300). A check before the
    // move, or one over the whole body, would raise the length to 3.
    game.snake.positions.resize(1);
    game.feed.position = {400, 300};  // under the head before the move, behind it after
    game.run_logic();
    EXPECT_EQ(game.snake.length, 2);
    EXPECT_EQ(game.feed.position, (Position{400, 300}));

    game.snake = straight_snake({200, 100}, RIGHT, 4);
    game.feed.position = game.snake.positions[2];  // still under the body after the move
    game.run_logic();
    EXPECT_EQ(game.snake.length, 4);
    EXPECT_EQ(game.feed.position, game.snake.positions[3]);
}

TEST_F(GameLogic, ACrashResetsTheSpeedAndTheFreshSnakeEatsFoodOnTheCentreCell) {
    Game game;
    // The step from x = 780 would reach 800, off the board. The move itself resets the snake to
    // one segment on (400, 300) at length 2, and the food check that follows in the same turn
    // finds the head on the food: length 3, speed 23 / 4 = 5.75.
    game.snake = straight_snake({780, 100}, RIGHT, 6);
    game.feed.position = {400, 300};
    game.run_logic();
    EXPECT_EQ(time.pauses, std::vector<long long>{1000});
    EXPECT_EQ(game.snake.positions, (std::vector<Position>{{400, 300}}));
    EXPECT_EQ(game.snake.length, 3);
    EXPECT_DOUBLE_EQ(game.speed, 5.75);

    game.snake = straight_snake({780, 100}, RIGHT, 6);
    game.feed.position = {0, 0};
    game.run_logic();
    EXPECT_EQ(game.snake.length, 2);
    EXPECT_DOUBLE_EQ(game.speed, 5.5);
    EXPECT_EQ(game.feed.position, (Position{0, 0})) << "a crash leaves the food where it was";
}

// Eating places the food anew with no regard to the snake: over many meals it comes back onto
// the head's own cell now and then, and onto the body's cells about as often as onto any other.
TEST_F(GameLogic, EatingPlacesTheFoodAnywhereEvenUnderTheSnake) {
    // With 1,200 cells, 24,000 meals should bring about 20 returns to the head's cell and 2,380 to
    // the body's. The bounds below, more than 0 and more than 1,785, leave wide room for chance.
    constexpr int MEALS = 24'000;
    Game game;
    game.snake.positions = test::serpentine(120);  // the board's top three rows, head at (0, 0)
    game.snake.length = 120;
    const std::vector<Position> body(game.snake.positions.begin() + 1, game.snake.positions.end());
    const Position head = game.snake.positions.front();
    int on_head = 0;
    int on_body = 0;
    for (int meal = 1; meal <= MEALS; ++meal) {
        game.feed.position = head;
        // check_eat is called on its own so that the snake does not move: the 120 segments stay
        // put while the length climbs, and the head and body copied above remain valid for all the
        // meals.
        game.check_eat(game.snake, game.feed);
        ASSERT_EQ(game.snake.length, 120 + meal);
        on_head += game.feed.position == head ? 1 : 0;
        on_body += std::find(body.begin(), body.end(), game.feed.position) != body.end() ? 1 : 0;
    }
    // One cell in 1,200 is the head's, 119 are the body's.
    EXPECT_GT(on_head, 0) << "the food never came back onto the head";
    EXPECT_GT(on_body, MEALS * 119 / 1200 * 3 / 4) << "the food shuns the body";
}

class GameFrame : public test::SeededSdlOnVirtualTime {};

TEST_F(GameFrame, PaintsBoardTextSnakeAndFoodEachOverTheLast) {
    const Color white = test::BOARD_WHITE;
    const Position over_text{40, 20};  // a cell wholly inside the status line's glyphs' box
    const Position food_over_text{100, 20};

    Game game;
    game.snake = straight_snake({400, 300}, RIGHT, 2);
    game.feed.position = {600, 200};
    auto frame = make_frame({1, 2, 3});
    game.display_frame(frame.get());
    EXPECT_EQ(pixel(frame.get(), 0, 599), white);
    EXPECT_EQ(pixel(frame.get(), 799, 0), white);
    EXPECT_TRUE(cell_is(frame.get(), {400, 300}, {100, 150, 0}));
    EXPECT_TRUE(cell_is(frame.get(), {380, 300}, {150, 150, 150}));
    EXPECT_TRUE(cell_is(frame.get(), {600, 200}, test::FOOD_ORANGE));
    // These two checks give the next frame its meaning: covering the text proves something only if
    // there is text in those cells to cover.
    EXPECT_FALSE(cell_is(frame.get(), over_text, white)) << "the status line has ink here";
    EXPECT_FALSE(cell_is(frame.get(), food_over_text, white)) << "the status line has ink here";

    game.snake.positions = {over_text, {20, 20}};
    game.feed.position = food_over_text;
    frame = make_frame();
    game.display_frame(frame.get());
    EXPECT_TRUE(cell_is(frame.get(), over_text, {100, 150, 0})) << "the snake covers the text";
    EXPECT_TRUE(cell_is(frame.get(), food_over_text, test::FOOD_ORANGE)) << "the food covers the text";

    game.feed.position = over_text;
    game.display_frame(frame.get());
    EXPECT_TRUE(cell_is(frame.get(), over_text, test::FOOD_ORANGE)) << "the food covers the snake";
}

// SDL_MapRGB turns the colour into the surface's own pixel format, and SDL_FillRect cuts the area
// to the clip rectangle, so one helper serves all the screens below, squares partly or wholly
// outside included. A failed ASSERT leaves this function only; the caller goes on drawing.
void square_of(SDL_Surface* frame, const SDL_Rect& area, Color color) {
    ASSERT_EQ(SDL_FillRect(frame, &area, SDL_MapRGB(frame->format, color.r, color.g, color.b)), 0) << SDL_GetError();
}

// The frame drawn the plain way, each thing over the last with SDL's own fill: the board, the
// status line, the snake from its head back, then the food.
void draw_in_plain_order(Game& game, SDL_Surface* frame) {
    const auto square = [&](Position corner, Color color) {
        square_of(frame, {corner.x, corner.y, oracle::CELL, oracle::CELL}, color);
    };
    const SDL_Rect board{0, 0, oracle::BOARD_WIDTH, oracle::BOARD_HEIGHT};
    square_of(frame, board, test::BOARD_WHITE);
    // The text and the segment colours come from the game's own methods, so the comparison judges
    // order and coverage, not the colours themselves.
    game.draw_info(game.snake.length, game.speed, frame);
    for (std::size_t i = 0; i < game.snake.positions.size(); ++i) {
        square(game.snake.positions[i], game.snake.segment_color(i));
    }
    square(game.feed.position, test::FOOD_ORANGE);
}

// However the game composes its frame, the bytes are those of the plain order, on every kind of
// surface a window may have and whatever lies where.
TEST_F(GameFrame, IsTheBoardTextSnakeAndFoodDrawnEachOverTheLast) {
    struct Scene {
        const char* name;
        std::vector<Position> body;
        Position food;
    };
    const std::vector<Position> long_body = test::serpentine(1199);  // over the status line too
    const Scene scenes[] = {
        {"a fresh snake", {{400, 300}, {380, 300}}, {600, 200}},
        {"a snake over the whole board, the food on its neck", long_body, long_body[1]},
        {"a snake over the status line and over itself", {{40, 20}, {60, 20}, {40, 20}, {40, 0}}, {60, 0}},
        {"the food under the status line", {{400, 300}, {380, 300}}, {100, 20}},
        {"a square off the cells", {{405, 300}, {385, 300}}, {600, 200}},
        {"a square off the board", {{780, 300}, {800, 300}}, {600, 200}},
        {"the food off the cells", {{400, 300}, {380, 300}}, {13, 7}},
    };
    struct Screen {
        const char* name;
        Uint32 format;
        int width, height;
        std::optional<SDL_Rect> clip;
    };
    constexpr int W = oracle::BOARD_WIDTH;
    constexpr int H = oracle::BOARD_HEIGHT;
    // The larger surface has room beside and below the board, where the square at x = 800 shows
    // and the rest must keep its earlier content. The clip ends at x = 790, through the middle of
    // the last column's cells.
    const Screen screens[] = {
        {"X11's", SDL_PIXELFORMAT_RGB888, W, H, std::nullopt},
        {"with alpha", SDL_PIXELFORMAT_ARGB8888, W, H, std::nullopt},
        {"24-bit", SDL_PIXELFORMAT_RGB24, W, H, std::nullopt},
        {"16-bit", SDL_PIXELFORMAT_RGB565, W, H, std::nullopt},
        {"15-bit", SDL_PIXELFORMAT_RGB555, W, H, std::nullopt},
        {"larger than the board", SDL_PIXELFORMAT_RGB888, 1000, 700, std::nullopt},
        {"clipped inside the board", SDL_PIXELFORMAT_RGB888, W, H, SDL_Rect{0, 0, W - 10, H}},
    };
    for (const Scene& scene : scenes) {
        for (const Screen& screen : screens) {
            Game game;
            game.snake.positions = scene.body;
            game.snake.length = std::max(2, static_cast<int>(scene.body.size()));
            game.feed.position = scene.food;
            // Both surfaces start with the same noise, so pixels that neither drawing touches
            // compare equal, while a pixel painted by just one of them stands out.
            const auto make = [&] {
                test::SurfacePtr frame(SDL_CreateRGBSurfaceWithFormat(0, screen.width, screen.height,
                                                                      SDL_BITSPERPIXEL(screen.format), screen.format));
                if (frame) {
                    test::fill_with_noise(frame.get(), 17);
                    if (screen.clip) {
                        SDL_SetClipRect(frame.get(), &*screen.clip);
                    }
                }
                return frame;
            };
            const auto by_game = make();
            const auto plain = make();
            ASSERT_TRUE(by_game && plain) << SDL_GetError();
            game.display_frame(by_game.get());
            draw_in_plain_order(game, plain.get());
            const auto game_bytes = test::bytes_of(by_game.get());
            const auto plain_bytes = test::bytes_of(plain.get());
            const auto differ = std::mismatch(game_bytes.begin(), game_bytes.end(), plain_bytes.begin());
            if (differ.first != game_bytes.end()) {
                // Turns the byte offset into a pixel: with 4 bytes a pixel and a pitch of 3,200,
                // offset 6,408 is row 2, and the 8 bytes left over make column 2. ADD_FAILURE does
                // not stop the test, so the remaining pairs still run.
                const auto offset = differ.first - game_bytes.begin();
                ADD_FAILURE() << scene.name << ", on a surface " << screen.name << ": first at pixel ("
                              << offset % by_game->pitch / by_game->format->BytesPerPixel << ", "
                              << offset / by_game->pitch << ")";
            }
        }
    }
}

TEST_F(GameFrame, TheWindowOffersAnEightHundredBySixHundredFrameToPresent) {
    GameWindow window;
    SDL_Surface* screen = nullptr;
    ASSERT_NO_THROW(screen = window.screen());
    EXPECT_EQ(screen->w, oracle::BOARD_WIDTH);
    EXPECT_EQ(screen->h, oracle::BOARD_HEIGHT);
    // One turn in the order it needs: the logic, then the drawing into the window's surface, and
    // present last, so that it has a finished frame to show.
    Game game;
    game.run_logic();
    game.display_frame(window.screen());
    EXPECT_NO_THROW(window.present());
}

}  // namespace
