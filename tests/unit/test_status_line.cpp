// The status line: its text, the way the speed is written, where it is drawn and how a missing
// font is reported.
#include <filesystem>
#include <stdexcept>

#include "common/sdl_error.hpp"
#include "game/asset_path.hpp"
#include "game/game.hpp"
#include "game/status_line.hpp"
#include "game/system.hpp"
#include "tests/status_line_reference.hpp"
#include "tests/support.hpp"

using test::make_frame;
using test::pixel;

namespace {

TEST(StatusText, WritesTheSpeedToTwoPlacesWithAtLeastOneDecimal) {
    const std::vector<std::pair<double, const char*>> cases{
        {5.5, "5.5"},
        {5.75, "5.75"},
        {6.0, "6.0"},
        {6.25, "6.25"},
        {6.5, "6.5"},
        {10.0, "10.0"},
        {30.0, "30.0"},
        {255.0, "255.0"},
        // ties at the third place go to the even hundredth; others to the nearest
        {0.125, "0.12"},
        {0.375, "0.38"},
        {1.005, "1.0"},
        {2.999, "3.0"},
        {0.1, "0.1"},
        {1e20, "100000000000000000000.0"},
    };
    for (const auto& [speed, written] : cases) {
        EXPECT_EQ(format_speed(speed), written) << speed;
    }
}

TEST(StatusText, JoinsLengthAndSpeedWithFourSpaces) {
    EXPECT_EQ(status_text(2, 5.5), oracle::FIRST_STATUS_LINE);
    EXPECT_EQ(status_text(4, 6.0), "Length: 4    Speed: 6.0");
    EXPECT_EQ(status_text(100, 30.0), "Length: 100    Speed: 30.0");
    EXPECT_EQ(status_text(1180, 300.0), "Length: 1180    Speed: 300.0");
}

class StatusLineDrawing : public test::SeededSdlOnVirtualTime {
protected:
    // What the line must look like: `text` rendered on its own and blended at (10, 10).
    SurfacePtr expected_frame(const char* text) {
        auto frame = make_frame(test::BOARD_WHITE);
        const SurfacePtr corner = test::reference_status_line(std::string(DOVRANE_SOURCE_DIR "/") + FONT_FILE, text);
        EXPECT_EQ(SDL_BlitSurface(corner.get(), nullptr, frame.get(), nullptr), 0) << SDL_GetError();
        return frame;
    }

    static bool same_pixels(SDL_Surface* a, SDL_Surface* b) {
        for (int y = 0; y < oracle::BOARD_HEIGHT; ++y) {
            for (int x = 0; x < oracle::BOARD_WIDTH; ++x) {
                if (!(pixel(a, x, y) == pixel(b, x, y))) {
                    return false;
                }
            }
        }
        return true;
    }
};

TEST_F(StatusLineDrawing, DrawsTheLineInGreyWithItsCornerAtTenTen) {
    const struct {
        int length;
        double speed;
        const char* text;
    } cases[] = {
        {2, 5.5, oracle::FIRST_STATUS_LINE},
        {3, 5.75, "Length: 3    Speed: 5.75"},
        {100000, 25005.0, "Length: 100000    Speed: 25005.0"},
    };
    for (const auto& c : cases) {
        Game game;
        auto frame = make_frame(test::BOARD_WHITE);
        game.draw_info(c.length, c.speed, frame.get());
        const auto expected = expected_frame(c.text);
        EXPECT_TRUE(same_pixels(frame.get(), expected.get())) << c.text;
    }
    // The comparison can tell texts apart: three spaces are not four.
    Game game;
    auto frame = make_frame(test::BOARD_WHITE);
    game.draw_info(2, 5.5, frame.get());
    EXPECT_FALSE(same_pixels(frame.get(), expected_frame("Length: 2   Speed: 5.5").get()));
    EXPECT_EQ(pixel(frame.get(), 9, 25), test::BOARD_WHITE) << "nothing left of x = 10";
}

TEST_F(StatusLineDrawing, AMissingFontIsReportedWithItsFullPath) {
    const auto home = std::filesystem::current_path();
    const std::filesystem::path elsewhere = test::make_scratch_folder("dovrane-no-font");
    std::filesystem::current_path(elsewhere);
    Game game;
    auto frame = make_frame();
    try {
        game.draw_info(2, 5.5, frame.get());
        ADD_FAILURE() << "drawing without a font must fail";
    } catch (const std::runtime_error& failure) {
        // The path in the platform's own form: with backslashes throughout on Windows, where
        // the relative part was joined as written, with its forward slash.
        const std::string report = failure.what();
        const std::string path = utf8_string(std::filesystem::path(elsewhere / FONT_FILE).make_preferred());
        EXPECT_TRUE(report.starts_with("cannot open the font " + path + ": ")) << report;
    }
    std::filesystem::current_path(home);
    std::filesystem::remove(elsewhere);
}

}  // namespace
