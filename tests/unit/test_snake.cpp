// The snake's rules: starting afresh, steering, moving, crashing, growing and its colours.
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "common/draw.hpp"
#include "tests/support.hpp"

using test::cell_is;
using test::make_frame;
using test::pixel;
using test::serpentine;
using test::step;
using test::straight_snake;

namespace {

using test::CENTRE;

// Crashes are told by time.pauses, which lists the pauses asked for in milliseconds: a crash adds
// one entry of 1000, so an empty list means that no crash happened.
class SnakeTest : public test::SeededSdlOnVirtualTime {};

// The heading is left out because it is drawn at random. One segment at length 2 is the fresh
// state: the second segment comes with the first move.
bool is_fresh(const Snake& snake) { return snake.length == 2 && snake.positions == std::vector<Position>{CENTRE}; }

TEST_F(SnakeTest, StartsShortOnTheCentreCellWithEveryHeadingPossible) {
    std::set<std::pair<int, int>> headings;
    // With four equal chances, 200 draws all but rule out a missing heading, and comparing whole
    // sets also rules out a diagonal or a standstill.
    for (int i = 0; i < 200; ++i) {
        Snake snake;
        EXPECT_TRUE(is_fresh(snake));
        headings.insert({snake.direction.dx, snake.direction.dy});
    }
    const std::set<std::pair<int, int>> all{{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    EXPECT_EQ(headings, all);
}

TEST_F(SnakeTest, SteeringIgnoresOnlyTheExactReverse) {
    const std::vector<std::tuple<Direction, Direction, Direction>> cases{
        // heading, pressed, heading afterwards
        {RIGHT, LEFT, RIGHT}, {LEFT, RIGHT, LEFT}, {UP, DOWN, UP},      {DOWN, UP, DOWN}, {RIGHT, RIGHT, RIGHT},
        {UP, UP, UP},         {RIGHT, UP, UP},     {RIGHT, DOWN, DOWN}, {UP, LEFT, LEFT}, {DOWN, RIGHT, RIGHT},
    };
    for (const auto& [heading, pressed, expected] : cases) {
        Snake snake;  // one segment: the reverse is refused even with no body behind the head
        snake.direction = heading;
        snake.control(pressed);
        EXPECT_EQ(snake.direction, expected) << "heading " << heading << ", pressed " << pressed;
    }
}

TEST_F(SnakeTest, PerpendicularTurnTakesEffectOnTheNextMove) {
    Snake snake = straight_snake({200, 200}, RIGHT, 3);
    snake.control(DOWN);
    snake.move();
    EXPECT_EQ(snake.positions.front(), (Position{200, 220}));
}

TEST_F(SnakeTest, GrowsOneSegmentPerMoveUntilItReachesItsLength) {
    Snake snake;
    snake.direction = RIGHT;
    // One segment is fewer than the length of 2, so this move keeps the tail. The next finds both
    // segments in place and drops it.
    snake.move();
    EXPECT_EQ(snake.positions, (std::vector<Position>{{420, 300}, {400, 300}}));
    snake.move();
    EXPECT_EQ(snake.positions, (std::vector<Position>{{440, 300}, {420, 300}}));

    snake.eat();
    snake.eat();
    EXPECT_EQ(snake.length, 4);
    EXPECT_EQ(snake.positions.size(), 2U) << "eating alone adds no segment";
    for (std::size_t expected : {3U, 4U, 4U, 4U}) {
        snake.move();
        EXPECT_EQ(snake.positions.size(), expected);
    }
    EXPECT_TRUE(time.pauses.empty());
}

// Up then Left within one turn, while heading right: both presses are accepted, and the snake
// turns back onto its own neck.
TEST_F(SnakeTest, TwoPressesInOneTurnReverseTheSnake) {
    struct Case {
        int segments;
        int moves_without_crash;  // moves after the double press before it crashes (-1: never)
    };
    for (const Case c : {Case{2, -1}, Case{3, -1}, Case{4, 1}, Case{6, 1}}) {
        // With four segments the cells are x = 400, 380, 360, 340. The first move gives 380, 400,
        // 380, 360, and stepping onto the neck is no crash. The second aims at 360, now held by
        // the fourth segment, and crashes. With three segments, 360 is free by then.
        Snake snake = straight_snake({400, 200}, RIGHT, c.segments);
        const std::vector<Position> before = snake.positions;
        snake.control(UP);
        snake.control(LEFT);
        ASSERT_EQ(snake.direction, LEFT);

        snake.move();
        EXPECT_EQ(snake.positions.front(), before[1]) << c.segments << " segments: the head steps onto the neck";
        EXPECT_TRUE(time.pauses.empty()) << c.segments << " segments";

        snake.move();
        if (c.moves_without_crash == 1) {
            EXPECT_EQ(time.pauses.size(), 1U) << c.segments << " segments: the head meets its old third cell";
            EXPECT_TRUE(is_fresh(snake));
        } else {
            EXPECT_TRUE(time.pauses.empty()) << c.segments << " segments";
            EXPECT_EQ(snake.positions.front(), step(before[1], LEFT)) << c.segments << " segments";
        }
        time.pauses.clear();
    }
}

// Going round a 2 x 2 block brings the head onto the cell the tail is about to leave.
TEST_F(SnakeTest, TheTailCellCountsEvenAsTheTailLeavesIt) {
    const std::vector<Direction> square{DOWN, LEFT, UP, RIGHT};

    Snake three;
    three.length = 3;
    three.positions = {{220, 200}, {200, 200}, {200, 220}};  // head at top right, heading down
    three.direction = DOWN;
    // Three segments on four cells leave one free, and the head steps into it: down to (220, 220),
    // left to (200, 220), up, then right, back to the start. A hundred turns make 25 laps.
    for (int turn = 0; turn < 100; ++turn) {
        three.control(square[turn % 4]);
        three.move();
    }
    EXPECT_TRUE(time.pauses.empty()) << "three segments circle the block for ever";
    EXPECT_EQ(three.positions.size(), 3U);

    Snake four;
    four.length = 4;
    // The four segments fill the block. The step down lands on (220, 220), the tail's cell, and
    // counts as a crash although at full length this move would have vacated it.
    four.positions = {{220, 200}, {200, 200}, {200, 220}, {220, 220}};
    four.direction = DOWN;
    four.move();
    EXPECT_EQ(time.pauses, std::vector<long long>{1000});
    EXPECT_TRUE(is_fresh(four));
}

TEST_F(SnakeTest, CrashingIntoTheEdgePausesOneSecondAndStartsAfresh) {
    const std::vector<std::pair<Position, Direction>> crashes{
        {{780, 300}, RIGHT}, {{0, 300}, LEFT}, {{400, 580}, DOWN},  {{400, 0}, UP},
        {{0, 0}, UP},        {{0, 0}, LEFT},   {{780, 580}, RIGHT}, {{780, 580}, DOWN},
    };
    for (const auto& [head, direction] : crashes) {
        time.pauses.clear();
        // A single segment leaves no body to hit, so the edge must be the cause, and the length of
        // 5 lets the reset to 2 show. The last cells are at x = 780 and y = 580; one more step of
        // 20 leaves the board.
        Snake snake = straight_snake(head, direction, 1);
        snake.length = 5;
        snake.move();
        EXPECT_EQ(time.pauses, std::vector<long long>{1000}) << head << " heading " << direction;
        EXPECT_TRUE(is_fresh(snake)) << head << " heading " << direction;
    }
}

// The fresh snake after a crash draws its heading anew, evenly from the four: crashing again and
// again with the same heading brings up every one of them, each about as often as the others.
TEST_F(SnakeTest, EveryCrashDrawsAFreshHeading) {
    // Each heading should come up about 100 times in 400. The floor of 60 lies more than four
    // standard deviations (about 8.7 each) below that, so chance alone hardly reaches it.
    constexpr int CRASHES = 400;
    std::map<std::pair<int, int>, int> headings;
    for (int i = 0; i < CRASHES; ++i) {
        Snake snake = straight_snake({780, 300}, RIGHT, 1);
        snake.move();
        ASSERT_TRUE(is_fresh(snake));
        ++headings[{snake.direction.dx, snake.direction.dy}];
    }
    EXPECT_EQ(time.pauses.size(), static_cast<std::size_t>(CRASHES));
    for (const auto& heading : {std::pair{0, -1}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{1, 0}}) {
        EXPECT_GE(headings[heading], CRASHES / 4 - 40) << "heading <" << heading.first << ", " << heading.second << ">";
    }
    // Reading headings[heading] above adds a missing key with a count of 0, so this line guards
    // against a fifth heading, while the counts guard against a missing one.
    EXPECT_EQ(headings.size(), 4U);
}

TEST_F(SnakeTest, EveryCellOfTheBoardCanBeEntered) {
    const std::vector<Position> path = serpentine(oracle::COLUMNS * oracle::ROWS);
    Snake snake;
    snake.positions = {path.front()};
    // At length 2 and with no meals, the snake stays too short to hit itself. The heading is fixed
    // because a random LEFT would refuse the path's first step, which goes right.
    snake.direction = RIGHT;
    for (std::size_t i = 1; i < path.size(); ++i) {
        snake.control({(path[i].x - path[i - 1].x) / oracle::CELL, (path[i].y - path[i - 1].y) / oracle::CELL});
        snake.move();
        ASSERT_EQ(snake.positions.front(), path[i]);
    }
    EXPECT_TRUE(time.pauses.empty());
}

TEST_F(SnakeTest, CrashingIntoTheBodyStartsAfresh) {
    // A hook whose fourth segment lies just below the head.
    Snake snake;
    snake.length = 6;
    snake.positions = {{220, 200}, {240, 200}, {240, 220}, {220, 220}, {200, 220}, {200, 240}};
    snake.direction = DOWN;
    snake.move();
    EXPECT_EQ(time.pauses, std::vector<long long>{1000});
    EXPECT_TRUE(is_fresh(snake));
}

class SnakeDrawing : public test::SeededSdlOnVirtualTime {};

// The gradient from the head's green towards the tail's grey, read back from the
// pixels of each segment's square.
TEST_F(SnakeDrawing, ShadesTheSegmentsFromHeadToTail) {
    struct Row {
        int length;
        int segments;
        std::vector<Color> colors;
    };
    // The share of the way to grey is index / (length - 1), by the length and not by the segments
    // drawn. At length 5, segment 1 is a quarter of the way: red 112.5 and blue 37.5 are cut to
    // 112 and 37.
    const std::vector<Row> rows{
        {2, 1, {test::HEAD_GREEN}},
        {2, 2, {test::HEAD_GREEN, test::TAIL_GREY}},
        {3, 2, {test::HEAD_GREEN, {125, 150, 75}}},
        {4, 4, {test::HEAD_GREEN, {116, 150, 50}, {133, 150, 100}, test::TAIL_GREY}},
        {5, 5, {test::HEAD_GREEN, {112, 150, 37}, {125, 150, 75}, {137, 150, 112}, test::TAIL_GREY}},
        {6, 6, {test::HEAD_GREEN, {110, 150, 30}, {120, 150, 60}, {130, 150, 90}, {140, 150, 120}, test::TAIL_GREY}},
    };
    for (const Row& row : rows) {
        Snake snake = straight_snake({300, 300}, RIGHT, row.segments);
        snake.length = row.length;
        const auto frame = make_frame(test::BOARD_WHITE);
        snake.draw(frame.get());
        for (int i = 0; i < row.segments; ++i) {
            EXPECT_TRUE(cell_is(frame.get(), snake.positions[i], row.colors[i]))
                << "length " << row.length << ", segment " << i << " is "
                << pixel(frame.get(), snake.positions[i].x, snake.positions[i].y);
        }
        EXPECT_EQ(pixel(frame.get(), 319, 320), test::BOARD_WHITE) << "nothing drawn outside the squares";
    }
}

// Each channel is truncated from a double-precision product, which lands one short of the exact
// fraction for some long snakes.
TEST_F(SnakeDrawing, TruncatesEachChannelAsComputedInDoublePrecision) {
    struct Probe {
        int length;
        int segments;
        int index;
        Color color;
    };
    // By exact arithmetic both blues would be one higher: 150 * 11 / 55 = 30 and 150 * 281 / 281 =
    // 150. Dividing 281 by 281 first would give 1 and so 150, which means a reordering that is
    // equal on paper can fail here.
    for (const Probe probe : {Probe{56, 12, 11, {110, 150, 29}}, Probe{282, 282, 281, {150, 150, 149}}}) {
        Snake snake;
        snake.length = probe.length;
        snake.positions = serpentine(probe.segments);
        std::reverse(snake.positions.begin(), snake.positions.end());
        const auto frame = make_frame();
        snake.draw(frame.get());
        const Position cell = snake.positions[probe.index];
        EXPECT_EQ(pixel(frame.get(), cell.x + 5, cell.y + 5), probe.color) << "length " << probe.length;
    }
}

TEST_F(SnakeDrawing, WhereTwoSegmentsShareACellTheOneNearerTheTailShows) {
    // The cells x = 400, 380, 360 become 380, 400, 380 after the move, so head and tail share one.
    // Squares are drawn from the head back, and the tail's grey lands last.
    Snake snake = straight_snake({400, 200}, RIGHT, 3);
    snake.control(UP);
    snake.control(LEFT);
    snake.move();
    ASSERT_EQ(snake.positions.front(), snake.positions[2]);
    const auto frame = make_frame();
    snake.draw(frame.get());
    EXPECT_TRUE(cell_is(frame.get(), snake.positions.front(), test::TAIL_GREY));
}

}  // namespace
