// The font file rewritten in its place while the real game is held between two frames (by the
// benchmarks' probe, preloaded): each frame maps the file anew and lets it go before it is
// presented, so the frame after shows whatever the file holds by then - another font, the first
// one again, or a font cut short, which ends the game with its one-line report - and nothing of a
// frame before it is kept or read any more.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "report_box.hpp"
#include "running_game.hpp"
#include "status_line_match.hpp"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace e2e;

constexpr double SAME_LINE = 0.98;  // share of the line's pixels a frame must show exactly
constexpr double OTHER_LINE = 0.5;  // at most this much of another font's line ever matches

ino_t inode_of(const fs::path& file) {
    struct stat info{};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The same file, not a new one renamed over it: cut to nothing and written again.
void rewrite_in_place(const fs::path& file, const std::string& bytes) {
    const ino_t before = inode_of(file);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << "cannot write " << file;
    }
    ASSERT_EQ(inode_of(file), before) << "the font must stay the same file";
    ASSERT_EQ(fs::file_size(file), bytes.size());
}

class FontBetweenFrames : public OnVirtualDisplay {
protected:
    const WorkingFolderWithAssets home;
    const TempDir stops;

    // Starts the game, to be held after each of the frames listed (e.g. "5,6,7").
    Process start_held_at(const std::string& frames) const {
        LaunchOptions options = game_on(*display, home.path());
        options.environment["LD_PRELOAD"] = preloadable(DOVRANE_PRESENT_PROBE);
        options.environment["DOVRANE_PROBE_STOP_AT"] = frames;
        options.environment["DOVRANE_PROBE_STOP_DIR"] = stops.path().string();
        options.environment["DOVRANE_PROBE_MARKS"] = "100000";  // never reached: the game is not ended by it
        options.environment["DOVRANE_PROBE_SKIP_WAIT"] = "1";
        options.environment["DOVRANE_PROBE_SKIP_PAUSE"] = "1";
        if (const char* sanitizer = std::getenv("ASAN_OPTIONS"); sanitizer != nullptr) {
            options.environment["ASAN_OPTIONS"] = std::string(sanitizer) + ":verify_asan_link_order=0";
        }
        return Process(options);
    }

    void wait_until_held_at(long frame, Process& game) const {
        const fs::path stopped = stops.path() / ("stopped-" + std::to_string(frame));
        const bool held = poll_until([&] { return fs::exists(stopped) || !game.running(); }, 20s);
        ASSERT_TRUE(held && fs::exists(stopped)) << "the game was never held after frame " << frame << "\n"
                                                 << game.standard_error();
    }

    void let_go_after(long frame) const { std::ofstream(stops.path() / ("go-" + std::to_string(frame))) << ""; }
};

TEST_F(FontBetweenFrames, EachFrameShowsTheFontFileAsItIsWhenTheFrameBegins) {
    const std::string shipped = child_process::read_whole_file(shipped_font());
    const std::string other = child_process::read_whole_file(other_font());
    ASSERT_NE(shipped.size(), other.size()) << "the two fonts must differ in size too";

    Process game = start_held_at("5,6,7");
    const AppWindow window = display->wait_for_window(GAME_TITLE, 20s, &game);
    const auto shows = [&](const fs::path& font) {
        return window.wait_for_picture(
            [&](const Screenshot& picture) { return status_line_match(picture, font) >= SAME_LINE; }, 5s, &game);
    };

    wait_until_held_at(5, game);
    if (HasFatalFailure()) return;
    shows(shipped_font());

    // Between frames 5 and 6: a font of another size in the same file.
    rewrite_in_place(home.font(), other);
    if (HasFatalFailure()) return;
    let_go_after(5);
    wait_until_held_at(6, game);
    if (HasFatalFailure()) return;
    const Screenshot sixth = shows(other_font());  // frame 6 draws with the font the file holds then
    EXPECT_LT(status_line_match(sixth, shipped_font()), OTHER_LINE);

    // Between frames 6 and 7: the first font back, longer again.
    rewrite_in_place(home.font(), shipped);
    if (HasFatalFailure()) return;
    let_go_after(6);
    wait_until_held_at(7, game);
    if (HasFatalFailure()) return;
    shows(shipped_font());

    // Between frames 7 and 8: the font cut short in its place. Frame 8 fails with the report.
    fs::resize_file(home.font(), 1024);
    let_go_after(7);
    const std::optional<ExitStatus> status = wait_for_exit_closing_report_box(*display, game, 20s);
    ASSERT_TRUE(status.has_value()) << "the game goes on with its font cut short";
    EXPECT_TRUE(
        is_one_line_failure_report({*status, game.standard_output(), game.standard_error()}, home.font().string()));
}

}  // namespace
}  // namespace reliability
