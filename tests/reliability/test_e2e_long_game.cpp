// A long game of the real program on a private X server: thousands of turns with their waits
// and crash pauses taken out (the benchmarks' probe, preloaded), drawn with the real font and
// presented to the window, must end holding the descriptors and the memory that it held a little
// way in. An hour of play at the starting speed is some 20,000 frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "running_game.hpp"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using namespace e2e;

constexpr long SETTLED_FRAME = 500;  // caches filled, the window mapped and drawn
constexpr long LAST_FRAME = 4'000;
// The memory a frame may leave behind is none. The heap's count is exact, and what a long snake
// and SDL's event queue take is far below the limit; the resident memory is blurred by whole
// pages. A font file left open on each frame alone would be some 16 MiB here.
constexpr long HEAP_GROWTH_LIMIT_KIB = 64;
constexpr long RSS_GROWTH_LIMIT_KIB = 1'024;

struct Held {
    long rss_kib = -1;
    long descriptors = -1;
    long long heap_bytes = -1;
};

// The probe's report: "driver NAME", then "sample FRAMES NS CPU_NS RSS_KIB PEAK_KIB THREADS" and
// "held FRAMES DESCRIPTORS HEAP_BYTES" lines.
std::map<long, Held> read_report(const std::string& text, std::string& driver) {
    std::map<long, Held> held;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        long frames = 0;
        words >> key;
        if (key == "driver") {
            words >> driver;
        } else if (key == "sample") {
            long long ignored = 0;
            words >> frames >> ignored >> ignored >> held[frames].rss_kib;
        } else if (key == "held") {
            words >> frames >> held[frames].descriptors >> held[frames].heap_bytes;
        }
    }
    return held;
}

class LongGame : public OnVirtualDisplay {};

TEST_F(LongGame, ThousandsOfFramesOfTheRealGameLeaveItsDescriptorsAndMemoryAsTheyWere) {
    const TempDir scratch;
    const std::string report = (scratch.path() / "report").string();
    LaunchOptions options = game_on(*display);
    options.environment["LD_PRELOAD"] = preloadable(DOVRANE_PRESENT_PROBE);
    options.environment["DOVRANE_PROBE_REPORT"] = report;
    options.environment["DOVRANE_PROBE_MARKS"] = std::to_string(SETTLED_FRAME) + "," + std::to_string(LAST_FRAME);
    options.environment["DOVRANE_PROBE_SKIP_WAIT"] = "1";
    options.environment["DOVRANE_PROBE_SKIP_PAUSE"] = "1";
    options.environment["DOVRANE_PROBE_HELD"] = "1";
    if (const char* sanitizer = std::getenv("ASAN_OPTIONS"); sanitizer != nullptr) {
        // The probe comes before the sanitizer's runtime, as meant.
        options.environment["ASAN_OPTIONS"] = std::string(sanitizer) + ":verify_asan_link_order=0";
    }

    Process game(options);
    const ExitStatus status = game.wait(120s);  // the probe ends the game at the last frame
    ASSERT_TRUE(status.success()) << status << "\n" << game.standard_error();
    EXPECT_EQ(game.standard_error(), "");

    std::string driver;
    const std::map<long, Held> held = read_report(child_process::read_whole_file(report), driver);
    EXPECT_EQ(driver, "x11");
    ASSERT_EQ(held.count(SETTLED_FRAME), 1U) << child_process::read_whole_file(report);
    ASSERT_EQ(held.count(LAST_FRAME), 1U) << child_process::read_whole_file(report);
    const Held& settled = held.at(SETTLED_FRAME);
    const Held& last = held.at(LAST_FRAME);
    ASSERT_GT(settled.descriptors, 0);
    ASSERT_GT(settled.rss_kib, 0);
    ASSERT_GT(settled.heap_bytes, 0);
    std::cout << "long game: at frame " << SETTLED_FRAME << " " << settled.descriptors << " descriptors, "
              << settled.heap_bytes << " heap bytes, " << settled.rss_kib << " KiB resident; at frame " << LAST_FRAME
              << " " << last.descriptors << ", " << last.heap_bytes << ", " << last.rss_kib << " KiB\n";
    EXPECT_EQ(last.descriptors, settled.descriptors) << "open file descriptors";
    EXPECT_LE(last.heap_bytes, settled.heap_bytes + HEAP_GROWTH_LIMIT_KIB * 1024) << "heap bytes in use";
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator and shadow memory take pages of their own as the heap is
    // reused; its exact count of the heap stands for memory there.
    EXPECT_LE(last.rss_kib, settled.rss_kib + RSS_GROWTH_LIMIT_KIB) << "resident memory in KiB";
#endif
}

}  // namespace
}  // namespace reliability
