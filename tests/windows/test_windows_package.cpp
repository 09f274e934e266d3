// The Windows package as a player meets it, as far as Wine shows it: unpacked under a folder
// whose name has a space and a letter outside ASCII, dovrane.exe started under Wine from another
// directory on a private X server with a window manager. It plays in its 800 x 600 window, ends
// with status 0 on the window manager's close request, and without its font reports the failure
// on standard error and in a message box that the player closes. dovrane.exe carries its icon in
// every size, its version information and its manifest, read back with icoutils' wrestool.
//
// The zip comes from DOVRANE_WINDOWS_ZIP and the Wine prefix from WINEPREFIX, both set by
// scripts/check.d/82-windows.sh, which builds the zip and makes the prefix first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board.hpp"
#include "failure_report.hpp"
#include "harness.hpp"
#include "running_game.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Wine starts its own services on a game's first start in a prefix, which takes a while.
constexpr milliseconds WINE_START = 60s;

std::string required_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw HarnessError(std::string(name) + " is not set: run these checks through scripts/check.d/82-windows.sh");
    }
    return value;
}

RunResult run_command(const std::vector<std::string>& command, const EnvironmentChanges& environment = {}) {
    return run(LaunchOptions{command.front(), {command.begin() + 1, command.end()}, {}, environment}, 120s);
}

// The Windows form of a path on this machine, as Wine shows the Linux file system (drive Z:).
std::string wine_path(const fs::path& linux_path) {
    std::string text = "Z:" + linux_path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// The standard error of a Windows program ends its lines with CR LF.
std::string without_carriage_returns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The number of `size` bytes at `at` in `bytes`, lowest byte first, as Windows' files hold them.
std::uint32_t little_endian(const std::string& bytes, std::size_t at, int size, const std::string& what) {
    if (at + size > bytes.size()) {
        throw HarnessError(what + " is too short: " + std::to_string(bytes.size()) + " bytes");
    }
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The subsystem field of a Windows program's header: which kind of program Windows starts.
constexpr int WINDOWS_GUI = 2;
int pe_subsystem(const fs::path& program) {
    const std::string bytes = child_process::read_whole_file(program);
    auto number = [&](std::size_t at, int size) {
        return static_cast<int>(little_endian(bytes, at, size, program.string() + " as a Windows program"));
    };
    const auto header = static_cast<std::size_t>(number(0x3c, 4));
    if (bytes.compare(header, 4, std::string("PE\0\0", 4)) != 0) {
        throw HarnessError(program.string() + " has no PE header");
    }
    // After the signature, the 20-byte file header; the subsystem lies 68 bytes into the
    // optional header that follows.
    return number(header + 4 + 20 + 68, 2);
}

// One resource of a Windows program as wrestool extracts it: with `raw`, the resource's own
// bytes; without, an icon group comes as the .ico file it was made from.
std::string resource_of(const fs::path& program, int type, int name, bool raw = true) {
    std::vector<std::string> command{"wrestool", "--extract", "--type=" + std::to_string(type),
                                     "--name=" + std::to_string(name), program.string()};
    if (raw) {
        command.insert(command.begin() + 2, "--raw");
    }
    const RunResult extracted = run_command(command);
    if (!extracted.status.success() || extracted.output.empty()) {
        throw HarnessError("wrestool finds no resource of type " + std::to_string(type) + " named " +
                           std::to_string(name) + " in " + program.string() + " (" + extracted.status.describe() +
                           "): " + extracted.error);
    }
    return extracted.output;
}

// The version that CMakeLists.txt's project() line gives, e.g. {1, 0, 0}.
std::vector<int> project_version() {
    const std::string cmake = child_process::read_whole_file(DOVRANE_PROJECT_FILE);
    std::smatch found;
    if (!std::regex_search(cmake, found, std::regex(R"(project\(dovrane VERSION ([0-9]+)\.([0-9]+)\.([0-9]+))"))) {
        throw HarnessError(std::string("no project(dovrane VERSION x.y.z) in ") + DOVRANE_PROJECT_FILE);
    }
    return {std::stoi(found[1]), std::stoi(found[2]), std::stoi(found[3])};
}

std::string dotted(const std::vector<int>& numbers) {
    std::string text;
    for (const int number : numbers) {
        text += (text.empty() ? "" : ".") + std::to_string(number);
    }
    return text;
}

// UTF-16 text, lowest byte first, as UTF-8; letters outside the Basic Multilingual Plane are
// not expected in version strings.
std::string utf8_from_utf16(const std::string& bytes) {
    std::string text;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const std::uint32_t unit = little_endian(bytes, at, 2, "UTF-16 text");
        if (unit < 0x80) {
            text += static_cast<char>(unit);
        } else if (unit < 0x800) {
            text += static_cast<char>(0xc0 | unit >> 6);
            text += static_cast<char>(0x80 | (unit & 0x3f));
        } else {
            text += static_cast<char>(0xe0 | unit >> 12);
            text += static_cast<char>(0x80 | (unit >> 6 & 0x3f));
            text += static_cast<char>(0x80 | (unit & 0x3f));
        }
    }
    return text;
}

// One block of a version resource: its key, its value (text or bytes) and the blocks inside it.
struct VersionBlock {
    std::string key;
    std::string text;    // a text value, in UTF-8
    std::string binary;  // a binary value's bytes
    std::vector<VersionBlock> children;

    const VersionBlock& child(const std::string& wanted) const {
        for (const VersionBlock& block : children) {
            if (block.key == wanted) {
                return block;
            }
        }
        throw HarnessError("no block \"" + wanted + "\" in \"" + key + "\"");
    }
};

// Each block: its length in bytes, its value's length (in letters for text, bytes otherwise),
// whether the value is text, the key (UTF-16, ending in a zero letter), the value and then the
// blocks inside it, the key, the value and each block starting on a multiple of four bytes.
VersionBlock version_block(const std::string& bytes, std::size_t at) {
    const std::string what = "the version resource";
    const std::size_t end = at + little_endian(bytes, at, 2, what);
    const std::size_t value_length = little_endian(bytes, at + 2, 2, what);
    const bool is_text = little_endian(bytes, at + 4, 2, what) == 1;
    if (end > bytes.size()) {
        throw HarnessError("a block of the version resource runs past its end");
    }
    auto aligned = [](std::size_t offset) { return (offset + 3) / 4 * 4; };
    VersionBlock block;
    std::size_t cursor = at + 6;
    std::string key;
    while (little_endian(bytes, cursor, 2, what) != 0) {
        key += bytes.substr(cursor, 2);
        cursor += 2;
    }
    block.key = utf8_from_utf16(key);
    cursor = aligned(cursor + 2);
    const std::size_t value_bytes = is_text ? 2 * value_length : value_length;
    const std::string value = bytes.substr(cursor, value_bytes);
    if (is_text) {
        block.text = utf8_from_utf16(value);
        block.text.erase(std::find(block.text.begin(), block.text.end(), '\0'), block.text.end());
    } else {
        block.binary = value;
    }
    for (cursor = aligned(cursor + value_bytes); cursor < end; cursor = aligned(cursor)) {
        block.children.push_back(version_block(bytes, cursor));
        cursor += little_endian(bytes, cursor, 2, what);
    }
    return block;
}

class WindowsPackage : public ::testing::Test {
protected:
    void SetUp() override {
        zip_ = fs::absolute(required_variable("DOVRANE_WINDOWS_ZIP"));
        ASSERT_TRUE(fs::is_regular_file(zip_)) << zip_;
        required_variable("WINEPREFIX");
        display.emplace();
        window_manager.emplace(*display, scratch.path());
        folder = unpack(scratch.path() / "D\xC3\xB8 vrane");
        // A working directory whose font file is no font: a game that looked there would fail.
        elsewhere = scratch.path() / "elsewhere";
        fs::create_directories(elsewhere / "assets");
        std::ofstream(elsewhere / "assets/NanumGothicCoding-Bold.ttf") << "not a font\n";
    }

    // Wine's own processes (its server, its desktop) outlive the game for a while; each test
    // ends them, so that the next one starts Wine afresh on its own display.
    void TearDown() override {
        game.reset();
        run_command({"/usr/lib/wine/wineserver", "-k"});
        run_command({"/usr/lib/wine/wineserver", "-w"});
    }

    // dovrane.exe under Wine, on the test's display, from a directory of its own.
    LaunchOptions game_under_wine() const {
        return LaunchOptions{DOVRANE_WINE_RUN, {(folder / "dovrane.exe").string()}, elsewhere, display->environment()};
    }

    std::optional<VirtualDisplay> display;
    TempDir scratch;
    fs::path folder;  // the unpacked package
    fs::path elsewhere;
    std::optional<TilingWindowManager> window_manager;
    std::optional<Process> game;

private:
    fs::path unpack(const fs::path& into) const {
        fs::create_directories(into);
        const RunResult unpacked = run_command({"unzip", "-q", zip_.string(), "-d", into.string()});
        if (!unpacked.status.success()) {
            throw HarnessError("cannot unpack the zip: " + unpacked.status.describe() + "\n" + unpacked.error);
        }
        const fs::path top = into / zip_.stem();
        if (!fs::is_regular_file(top / "dovrane.exe")) {
            throw HarnessError("the zip does not unpack into " + top.string() + " with dovrane.exe in it");
        }
        return top;
    }

    fs::path zip_;
};

TEST_F(WindowsPackage, HoldsTheGameItsLibrariesFontLicencesAndNote) {
    for (const char* file : {"dovrane.exe", "SDL2.dll", "SDL2_ttf.dll", "assets/NanumGothicCoding-Bold.ttf",
                             "LICENSE.txt", "OFL.txt", "README.txt", "licenses/SDL2.txt", "licenses/SDL2_ttf.txt",
                             "licenses/FreeType.txt", "licenses/debian-sources.txt"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    }
    // Which Debian revision of each library's source the DLLs were built from.
    const std::string sources = child_process::read_whole_file(folder / "licenses/debian-sources.txt");
    for (const char* source : {"  libsdl2 2.26.5+dfsg-", "  libsdl2-ttf 2.20.1+dfsg-", "  freetype 2.12.1+dfsg-"}) {
        EXPECT_NE(sources.find(source), std::string::npos) << source << " in:\n" << sources;
    }
    // The compiler's own libraries are inside the program, not beside it.
    std::vector<std::string> dlls;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".dll") {
            dlls.push_back(entry.path().filename().string());
        }
    }
    std::sort(dlls.begin(), dlls.end());
    EXPECT_EQ(dlls, (std::vector<std::string>{"SDL2.dll", "SDL2_ttf.dll"}));
    // Each file with an extension that Windows opens with a double click: no text file left
    // without one, for which Explorer would ask which program should open it.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            const std::string extension = entry.path().extension().string();
            EXPECT_TRUE(extension == ".exe" || extension == ".dll" || extension == ".ttf" || extension == ".txt")
                << fs::relative(entry.path(), folder) << " has no extension Windows opens";
        }
    }
    EXPECT_EQ(pe_subsystem(folder / "dovrane.exe"), WINDOWS_GUI) << "Windows would open a console window with the game";
}

// The icon group as its .ico: the sizes a player's Explorer, title bar and taskbar pick from, each
// the game's own picture (its food, its snake's head and its board, in the game's colours, the
// corners left transparent). The small sizes are bitmaps, bottom row first; 256 is a PNG.
TEST_F(WindowsPackage, TheProgramCarriesItsIconInEverySizeFrom16To256) {
    const std::string ico = resource_of(folder / "dovrane.exe", 14, 1, false);
    auto number = [&](std::size_t at, int size) { return little_endian(ico, at, size, "the icon"); };
    ASSERT_EQ(number(0, 2), 0u);
    ASSERT_EQ(number(2, 2), 1u) << "not an icon";
    std::vector<int> sizes;
    for (std::uint32_t entry = 0; entry < number(4, 2); ++entry) {
        const std::size_t at = 6 + 16 * entry;
        const int width = number(at, 1) == 0 ? 256 : static_cast<int>(number(at, 1));
        const int height = number(at + 1, 1) == 0 ? 256 : static_cast<int>(number(at + 1, 1));
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        EXPECT_EQ(width, height);
        EXPECT_EQ(number(at + 6, 2), 32u) << "bits per pixel";
        sizes.push_back(width);
        const std::string image = ico.substr(number(at + 12, 4), number(at + 8, 4));
        if (image.starts_with("\x89PNG\r\n\x1a\n")) {
            EXPECT_EQ(width, 256) << "a PNG, which Windows reads only at 256";
            // The header chunk's width and height, highest byte first.
            ASSERT_GE(image.size(), 24u);
            EXPECT_EQ(image.substr(16, 8), std::string("\0\0\1\0\0\0\1\0", 8));
            continue;
        }
        auto in_image = [&](std::size_t offset, int size) {
            return little_endian(image, offset, size, "an icon image");
        };
        ASSERT_EQ(in_image(0, 4), 40u) << "no bitmap header";
        EXPECT_EQ(in_image(4, 4), static_cast<std::uint32_t>(width));
        EXPECT_EQ(in_image(8, 4), static_cast<std::uint32_t>(2 * height)) << "the colours and the mask";
        EXPECT_EQ(in_image(14, 2), 32u);
        if (width < 32) {
            continue;  // too small for whole pixels inside the squares of the picture
        }
        // A point of the 256-unit picture: its colour (red, green, blue) and opacity.
        auto pixel = [&](int x, int y) {
            const int row = width - 1 - y * width / 256;
            const std::size_t offset = 40 + 4 * (static_cast<std::size_t>(row) * width + x * width / 256);
            return std::pair{Rgb{static_cast<std::uint8_t>(in_image(offset + 2, 1)),
                                 static_cast<std::uint8_t>(in_image(offset + 1, 1)),
                                 static_cast<std::uint8_t>(in_image(offset, 1))},
                             in_image(offset + 3, 1)};
        };
        EXPECT_EQ(pixel(192, 160), std::pair(FOOD_ORANGE, 255u)) << "the food";
        EXPECT_EQ(pixel(192, 96), std::pair(SNAKE_HEAD, 255u)) << "the snake's head";
        EXPECT_EQ(pixel(64, 64), std::pair(BOARD_WHITE, 255u)) << "the board";
        EXPECT_EQ(pixel(0, 0).second, 0u) << "the corner";
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

// The version information that the file's Properties show, for the project's version as
// CMakeLists.txt states it: in the fixed numbers (major, minor, patch and 0) and in the text.
TEST_F(WindowsPackage, TheProgramCarriesItsVersionInformation) {
    const std::vector<int> version = project_version();
    const VersionBlock root = version_block(resource_of(folder / "dovrane.exe", 16, 1), 0);
    ASSERT_EQ(root.key, "VS_VERSION_INFO");
    ASSERT_EQ(root.binary.size(), 52u) << "the fixed part";
    auto fixed = [&](std::size_t at) { return little_endian(root.binary, at, 4, "the fixed part"); };
    EXPECT_EQ(fixed(0), 0xfeef04bdu) << "its signature";
    const std::uint32_t high = static_cast<std::uint32_t>(version[0]) << 16 | static_cast<std::uint32_t>(version[1]);
    const std::uint32_t low = static_cast<std::uint32_t>(version[2]) << 16;
    EXPECT_EQ(fixed(8), high) << "file version, major and minor";
    EXPECT_EQ(fixed(12), low) << "file version, patch and build";
    EXPECT_EQ(fixed(16), high) << "product version, major and minor";
    EXPECT_EQ(fixed(20), low) << "product version, patch and build";
    EXPECT_EQ(fixed(32), 0x00040004u) << "the system: 32- and 64-bit Windows";
    EXPECT_EQ(fixed(36), 1u) << "the file type: an application";
    EXPECT_EQ(fixed(44), 0u) << "a file date, which would differ from build to build";
    EXPECT_EQ(fixed(48), 0u) << "a file date, which would differ from build to build";

    // In United States English and Unicode, the language that the translation table names.
    const VersionBlock& strings = root.child("StringFileInfo").child("040904b0");
    std::map<std::string, std::string> values;
    for (const VersionBlock& value : strings.children) {
        values[value.key] = value.text;
    }
    const std::map<std::string, std::string> expected{
        {"CompanyName", "The Dovrane developers"},
        {"FileDescription", "Dovrane - Steer a growing snake around the board"},
        {"FileVersion", dotted(version)},
        {"InternalName", "dovrane"},
        {"LegalCopyright",
         "Copyright (c) 2026 The Dovrane developers. MIT License, in LICENSE.txt beside the program."},
        {"OriginalFilename", "dovrane.exe"},
        {"ProductName", "Dovrane"},
        {"ProductVersion", dotted(version)},
    };
    EXPECT_EQ(values, expected);
    EXPECT_EQ(root.child("VarFileInfo").child("Translation").binary, std::string("\x09\x04\xb0\x04", 4));
}

// The manifest that Windows reads as the program starts, well-formed (Windows refuses to start a
// program whose manifest is not): it runs as the user who starts it, declares Windows 10 and 11,
// and leaves the scaling of its window to Windows.
TEST_F(WindowsPackage, TheProgramCarriesItsManifest) {
    const std::string manifest = resource_of(folder / "dovrane.exe", 24, 1);
    const fs::path file = scratch.path() / "dovrane.exe.manifest";
    std::ofstream(file, std::ios::binary) << manifest;
    const RunResult parsed = run_command({"xmllint", "--noout", file.string()});
    EXPECT_TRUE(parsed.status.success()) << parsed.error;
    const std::vector<std::string> parts{
        "version=\"" + dotted(project_version()) + ".0\"",
        "<requestedExecutionLevel level=\"asInvoker\"",
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
        "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">false</dpiAware>",
        "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">unaware</dpiAwareness>",
    };
    for (const std::string& part : parts) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part << "\nis not in the manifest:\n" << manifest;
    }
}

// A frame of the game as it plays: the 800 x 600 white board with the whole cast, head and
// neck (so the snake has moved), the food and the status line in the font found beside
// dovrane.exe, every square on the grid.
bool shows_the_game_playing(const Screenshot& picture) {
    if (picture.width() != BOARD_WIDTH || picture.height() != BOARD_HEIGHT || !shows_status_line(picture)) {
        return false;
    }
    const Board board = read_board(picture);
    if (!board.head || !board.neck || board.food.size() != 1 || pixels_off_the_grid(picture, FOOD_ORANGE) != 0 ||
        pixels_off_the_grid(picture, SNAKE_HEAD) != 0) {
        return false;
    }
    int white = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            white += picture.get(x, y) == BOARD_WHITE ? 1 : 0;
        }
    }
    return white > BOARD_WIDTH * BOARD_HEIGHT * 9 / 10;  // white but for the snake, the food and the text
}

// The window is found by its caption, Dovrane; the close request is the window manager's, and
// the game must end with status 0 and nothing on standard error.
TEST_F(WindowsPackage, PlaysFromAnotherDirectoryAndEndsWithStatusZeroOnTheCloseRequest) {
    expect_plays_and_closes(*display, game_under_wine(), shows_the_game_playing, WINE_START);
}

// The icons of a window as a window manager reads them for its title bar and task list
// (_NET_WM_ICON: width, height, then the pixels as alpha, red, green, blue, each image in turn),
// by their width.
std::map<int, std::vector<std::uint32_t>> window_icons(const VirtualDisplay& display, const AppWindow& window) {
    const RunResult xprop = run_command({"xprop", "-display", display.name(), "-id", std::to_string(window.id()), "-f",
                                         "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
    const std::size_t equals = xprop.output.find(" = ");
    if (!xprop.status.success() || equals == std::string::npos) {
        throw HarnessError("the window has no icon: " + xprop.output + xprop.error);
    }
    std::vector<std::uint32_t> numbers;
    std::istringstream list(xprop.output.substr(equals + 3));
    for (std::string number; std::getline(list, number, ',');) {
        numbers.push_back(static_cast<std::uint32_t>(std::stoul(number)));
    }
    std::map<int, std::vector<std::uint32_t>> icons;
    for (std::size_t at = 0; at + 2 <= numbers.size();) {
        const std::size_t width = numbers[at];
        const std::size_t pixels = width * numbers[at + 1];
        if (at + 2 + pixels > numbers.size()) {
            throw HarnessError("an icon cut short in _NET_WM_ICON");
        }
        icons[static_cast<int>(width)].assign(numbers.begin() + at + 2, numbers.begin() + at + 2 + pixels);
        at += 2 + pixels;
    }
    return icons;
}

// SDL gives the window class the program's first icon, and Wine hands it on to the window
// manager: the title bar shows the game's picture, not Wine's own.
TEST_F(WindowsPackage, TheGamesWindowShowsTheProgramsIcon) {
    game.emplace(game_under_wine());
    const AppWindow window = display->wait_for_window(GAME_TITLE, WINE_START, &*game);
    const std::map<int, std::vector<std::uint32_t>> icons = window_icons(*display, window);
    ASSERT_TRUE(icons.contains(32)) << "no 32 x 32 icon";
    const std::vector<std::uint32_t>& icon = icons.at(32);
    ASSERT_EQ(icon.size(), 32u * 32u) << "not square";
    EXPECT_EQ(icon[20 * 32 + 24], 0xfffa9600u) << "the food, opaque orange";
    EXPECT_EQ(icon[12 * 32 + 24], 0xff649600u) << "the snake's head, opaque green";
    EXPECT_EQ(icon[8 * 32 + 8], 0xffffffffu) << "the board, opaque white";
    EXPECT_EQ(icon[0] >> 24, 0u) << "the corner, transparent";
    window.request_close();
    const ExitStatus status = game->wait(30s);
    EXPECT_TRUE(status.success()) << status << "\n" << game->standard_error();
}

TEST_F(WindowsPackage, AMissingFontIsReportedOnStandardErrorAndInAMessageBoxThatThePlayerCloses) {
    fs::remove(folder / "assets/NanumGothicCoding-Bold.ttf");
    game.emplace(game_under_wine());
    // The game window is gone by now, and the box keeps the game waiting until the player
    // answers it.
    const AppWindow box = wait_for_report_box(*display, *game, WINE_START);
    EXPECT_EQ(display->find_windows(GAME_TITLE).size(), 1u) << "the game's own window is still showing";
    EXPECT_TRUE(game->running()) << "the game did not wait for the message box to be closed";
    box.press_keys({"Return"});
    const ExitStatus status = game->wait(30s);

    const RunResult result{status, game->standard_output(), without_carriage_returns(game->standard_error())};
    // The path in Windows' own form, backslashes throughout.
    const std::string font = wine_path(folder) + "\\assets\\NanumGothicCoding-Bold.ttf";
    EXPECT_TRUE(is_one_line_failure_report(result, "cannot open the font " + font + ": "));
    EXPECT_EQ(lines_of(result.error).front().find('/'), std::string::npos) << result.error;
}

}  // namespace
}  // namespace e2e
