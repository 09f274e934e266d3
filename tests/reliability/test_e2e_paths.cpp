// Where the game is started from: working directories whose names hold spaces, non-ASCII
// letters and shell metacharacters, a path just short of the system's limit, and one beyond it.
// The game finds its font under each directory it can name, and fails with its report, never a
// crash or a hang, where the font's full path is longer than the system can open.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "running_game.hpp"
#include "status_line_match.hpp"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Plays a few frames from `options`' working directory, where the font must be found, and closes.
void expect_game_plays_and_closes(e2e::VirtualDisplay& display, const e2e::LaunchOptions& options) {
    e2e::expect_plays_and_closes(display, options, [](const e2e::Screenshot& picture) {
        return status_line_match(picture, shipped_font()) >= 0.98;
    });
}

struct OddDirectory {
    std::string name;
    std::string path;  // relative, '/' between components
    friend void PrintTo(const OddDirectory& dir, std::ostream* out) { *out << dir.name; }
};

class OddWorkingDirectory : public ::testing::TestWithParam<OddDirectory> {};

TEST_P(OddWorkingDirectory, TheGameFindsItsFontAndPlays) {
    e2e::VirtualDisplay display;
    const e2e::TempDir parent;
    const WorkingFolderWithAssets home(parent.path(), GetParam().path);
    expect_game_plays_and_closes(display, e2e::game_on(display, home.path()));
}

INSTANTIATE_TEST_SUITE_P(Paths, OddWorkingDirectory,
                         ::testing::Values(OddDirectory{"Spaces", "with spaces/  two  leading and trailing  "},
                                           OddDirectory{"NonAscii", "Dovrane ünïcødé/日本語のフォルダ/Ελληνικά ☃"},
                                           OddDirectory{"ShellMetacharacters",
                                                        "-dash $HOME 'single' \"double\"/*?[x]; & | `tick` \\"},
                                           OddDirectory{"ControlCharacters", "tab\there/new\nline"}),
                         [](const auto& info) { return info.param.name; });

// A chain of directories below `base` built one step at a time, so it can grow past PATH_MAX,
// which no single system call on the whole path would accept. GNU rm removes it again.
class DeepDirectory {
public:
    DeepDirectory(const fs::path& base, const std::vector<std::string>& components) : base_(base) {
        int fd = open(base.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        for (const std::string& component : components) {
            if (fd < 0 || mkdirat(fd, component.c_str(), 0755) != 0) throw std::runtime_error("cannot build the chain");
            const int next = openat(fd, component.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
            close(fd);
            fd = next;
        }
        leaf_fd_ = fd;
        for (const std::string& component : components) path_ += "/" + component;
    }
    ~DeepDirectory() {
        if (leaf_fd_ >= 0) close(leaf_fd_);
        e2e::run(e2e::LaunchOptions{"rm", {"-rf", "--", (base_ / first_component()).string()}, {}, {}}, 60s);
    }

    // The full path, which may be too long to hand to the system.
    std::string path() const { return base_.string() + path_; }

    // Copies the game's font to its place under the deepest directory.
    void add_font() const {
        const fs::path font_file = FONT_FILE;
        const std::string folder = font_file.parent_path().string();
        ASSERT_EQ(mkdirat(leaf_fd_, folder.c_str(), 0755), 0);
        const int assets = openat(leaf_fd_, folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        ASSERT_GE(assets, 0);
        const int font = openat(assets, font_file.filename().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        close(assets);
        ASSERT_GE(font, 0);
        std::ifstream in(shipped_font(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const bool written = write(font, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(font);
        ASSERT_TRUE(written);
    }

private:
    std::string first_component() const { return path_.substr(1, path_.find('/', 1) - 1); }

    fs::path base_;
    std::string path_;
    int leaf_fd_ = -1;
};

// Components of 200 bytes, with spaces and two-byte letters in them, adding up to `total` bytes
// of path below `base` (the last component takes up the rest).
std::vector<std::string> components_for(const fs::path& base, std::size_t total) {
    const std::string pattern = "lang pfad é ";  // 13 bytes
    std::vector<std::string> components;
    std::size_t length = base.string().size();
    while (length < total) {
        std::size_t size = std::min<std::size_t>(200, total - length - 1);
        std::string component;
        while (component.size() + pattern.size() <= size) component += pattern;
        component.append(size - component.size(), 'x');
        if (component.empty()) break;
        components.push_back(component);
        length += 1 + component.size();
    }
    return components;
}

TEST(Paths, AWorkingDirectoryJustShortOfTheLimitStillFindsTheFont) {
    e2e::VirtualDisplay display;
    const e2e::TempDir base;
    // The font's full path gets the longest length that the system still opens.
    const std::size_t font_suffix = 1 + std::string(FONT_FILE).size();
    const DeepDirectory deep(base.path(), components_for(base.path(), PATH_MAX - 1 - font_suffix));
    deep.add_font();
    ASSERT_EQ(deep.path().size() + font_suffix, std::size_t(PATH_MAX - 1));
    expect_game_plays_and_closes(display, e2e::game_on(display, deep.path()));
}

TEST(Paths, AWorkingDirectoryBeyondTheLimitEndsTheGameWithTheReport) {
    e2e::VirtualDisplay display;
    const e2e::TempDir base;
    const std::vector<std::string> components = components_for(base.path(), PATH_MAX + 1000);
    const DeepDirectory deep(base.path(), components);
    deep.add_font();

    // No single chdir takes the whole path; bash's cd walks down one component at a time.
    std::string walk;
    for (const std::string& component : components) walk += "cd -- '" + component + "' && ";
    e2e::LaunchOptions options = e2e::game_on(display, base.path());
    options.arguments = {"-c", walk + "exec \"$0\"", options.program.string()};
    options.program = "/bin/bash";

    const e2e::RunResult result = e2e::run_closing_report_box(display, options, 20s);
    EXPECT_TRUE(is_one_line_failure_report(result, FONT_FILE));
    EXPECT_NE(result.error.find(components.back()), std::string::npos) << "the report names another path";
}

}  // namespace
}  // namespace reliability
