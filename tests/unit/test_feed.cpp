// The food's placement on the board and its square.
#include <set>

#include "pieces/feed.hpp"
#include "tests/support.hpp"

using test::cell_is;
using test::make_frame;
using test::pixel;

namespace {

// Placement and drawing are tested apart, joined only by the piece's position, the pixel corner of
// its square. One piece is placed over and over and each corner is checked against the grid, while
// the drawing test sets the corner by hand and looks at pixels in and around the square.
class FeedTest : public test::SeededSdlOnVirtualTime {};

TEST_F(FeedTest, LandsOnEveryColumnRowAndCellAndNeverOffTheGrid) {
    Feed feed;
    EXPECT_EQ(feed.color, test::FOOD_ORANGE);
    std::set<int> columns;
    std::set<int> rows;
    std::set<std::pair<int, int>> cells;  // columns and rows spread apart need not spread together
    // With even placement, 20000 rounds over 1200 cells give each about 17 hits, so a cell left
    // out by chance is very unlikely.
    for (int i = 0; i < 20000; ++i) {
        feed.create();
        ASSERT_EQ(feed.position.x % oracle::CELL, 0);
        ASSERT_EQ(feed.position.y % oracle::CELL, 0);
        ASSERT_GE(feed.position.x, 0);
        ASSERT_GE(feed.position.y, 0);
        // The whole square must fit, not just its corner: x may be 780 at most, as 780 + 20 = 800.
        ASSERT_LE(feed.position.x + oracle::CELL, oracle::BOARD_WIDTH);
        ASSERT_LE(feed.position.y + oracle::CELL, oracle::BOARD_HEIGHT);
        columns.insert(feed.position.x / oracle::CELL);
        rows.insert(feed.position.y / oracle::CELL);
        cells.insert({feed.position.x / oracle::CELL, feed.position.y / oracle::CELL});
    }
    EXPECT_EQ(columns.size(), 40U);
    EXPECT_EQ(rows.size(), 30U);
    EXPECT_EQ(cells.size(), 1200U) << "every cell of the 40 x 30 board";
    EXPECT_EQ(feed.color, test::FOOD_ORANGE) << "placing the food never changes its colour";
}

TEST_F(FeedTest, PlacementIgnoresWhereItWasBefore) {
    // Nothing is retried, so over many placements the same cell comes up twice in a row.
    Feed feed;
    int repeats = 0;
    for (int i = 0; i < 20000; ++i) {
        // Saved first because create() overwrites the position.
        const Position before = feed.position;
        feed.create();
        repeats += feed.position == before ? 1 : 0;
    }
    EXPECT_GT(repeats, 0);
}

TEST_F(FeedTest, DrawsOneOrangeSquareOnItsCellOnly) {
    const Color white = test::BOARD_WHITE;
    for (const Position corner : {Position{0, 0}, Position{780, 580}, Position{400, 300}}) {
        Feed feed;
        feed.position = corner;
        // A fresh frame each round keeps earlier squares out of the checks.
        const auto frame = make_frame(white);
        feed.draw(frame.get());
        EXPECT_TRUE(cell_is(frame.get(), corner, test::FOOD_ORANGE)) << corner;
        // Neighbours are sampled only where the frame has them: (400, 300) gets all three checks,
        // (780, 580) just this one.
        if (corner.x > 0) {
            EXPECT_EQ(pixel(frame.get(), corner.x - 1, corner.y), white) << corner;
        }
        if (corner.x + oracle::CELL < oracle::BOARD_WIDTH) {
            EXPECT_EQ(pixel(frame.get(), corner.x + oracle::CELL, corner.y + oracle::CELL - 1), white) << corner;
        }
        if (corner.y + oracle::CELL < oracle::BOARD_HEIGHT) {
            EXPECT_EQ(pixel(frame.get(), corner.x, corner.y + oracle::CELL), white) << corner;
        }
    }
}

}  // namespace
