// The packages as a player meets them, each on a private X server: the unpacked tarball and the
// installed .deb start from any directory, show the status line and end cleanly on a close
// request, and removing the .deb leaves the machine as it was. A development build, on the
// other hand, never takes a package's layout for its own.
//
// The packages come from DOVRANE_PACKAGE_TARBALL and DOVRANE_PACKAGE_DEB, set by
// scripts/check.d/50-packages.sh, which builds them first. Installing the .deb needs root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board.hpp"
#include "failure_report.hpp"
#include "game/asset_path.hpp"
#include "running_game.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path FONT = FONT_FILE;

fs::path package_from(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') {
        throw HarnessError(std::string(variable) + " is not set: run these checks through scripts/check.d/50-packages.sh");
    }
    const fs::path file = fs::absolute(value);
    if (!fs::is_regular_file(file)) {
        throw HarnessError(std::string(variable) + " names no file: " + file.string());
    }
    return file;
}

RunResult run_command(const std::vector<std::string>& command, milliseconds timeout = 120s) {
    return run(LaunchOptions{command.front(), {command.begin() + 1, command.end()}, {}, {}}, timeout);
}

std::string describe(const RunResult& result) {
    return result.status.describe() + "\nstandard output:\n" + result.output + "\nstandard error:\n" + result.error;
}

void expect_contains(const std::string& text, const std::vector<std::string>& parts, const std::string& what) {
    for (const std::string& part : parts) {
        EXPECT_NE(text.find(part), std::string::npos) << what << " lacks \"" << part << "\"";
    }
}

class PackageChecks : public ::testing::Test {
protected:
    void SetUp() override { display.emplace(); }

    LaunchOptions start(const fs::path& program, const fs::path& working_directory) const {
        return LaunchOptions{program, {}, working_directory, display->environment()};
    }

    // Starts the game, waits for a frame with the status line, closes the window as a window
    // manager would, and expects a clean end.
    void expect_plays_and_closes(const LaunchOptions& options) {
        e2e::expect_plays_and_closes(*display, options, shows_status_line);
    }

    // Starts the game and expects it to fail with the one-line report naming `font_path`.
    void expect_fails_naming(const LaunchOptions& options, const fs::path& font_path) {
        EXPECT_TRUE(is_one_line_failure_report(run(options, 15s), font_path.string()));
    }

    // Unpacks the tarball into `into` and returns the one folder it made.
    static fs::path unpack_tarball(const fs::path& into) {
        fs::create_directories(into);
        const RunResult unpacked = run_command({"tar", "-xzf", package_from("DOVRANE_PACKAGE_TARBALL").string(), "-C",
                                                into.string()});
        if (!unpacked.status.success()) {
            throw HarnessError("cannot unpack the tarball: " + describe(unpacked));
        }
        std::vector<fs::path> top;
        for (const fs::directory_entry& entry : fs::directory_iterator(into)) {
            top.push_back(entry.path());
        }
        if (top.size() != 1 || !fs::is_directory(top.front())) {
            throw HarnessError("the tarball does not unpack into exactly one folder");
        }
        return top.front();
    }

    std::optional<VirtualDisplay> display;
};

TEST_F(PackageChecks, TheUnpackedTarballFindsItsFontWhereverAndHoweverItIsStarted) {
    const TempDir scratch;
    // A path with a space and a letter outside ASCII, as a player's folders often have.
    const fs::path folder = unpack_tarball(scratch.path() / "Spiele f\xC3\xBCr alle");
    const fs::path game = folder / "games/dovrane";
    ASSERT_TRUE(fs::is_regular_file(game));
    EXPECT_TRUE(fs::is_regular_file(folder / "share/games/dovrane" / FONT));
    expect_contains(child_process::read_whole_file(folder / "LICENSE"), {"MIT License", "Permission is hereby granted"}, "LICENSE");
    expect_contains(child_process::read_whole_file(folder / "OFL.txt"), {"SIL OPEN FONT LICENSE", "Version 1.1", "NAVER Corporation"},
                    "OFL.txt");

    const fs::path empty = scratch.path() / "empty";
    fs::create_directories(empty);
    // A working directory whose font file is no font: a game that looked there would fail.
    const fs::path decoy = scratch.path() / "decoy";
    fs::create_directories(decoy / "assets");
    std::ofstream(decoy / FONT) << "not a font\n";
    const fs::path links = scratch.path() / "bin";
    fs::create_directories(links);
    fs::create_symlink(game, links / "dovrane");

    struct Start {
        const char* name;
        fs::path program;
        fs::path working_directory;
    };
    const std::vector<Start> starts{
        {"by its absolute path from an empty directory", game, empty},
        {"by its absolute path from the root directory", game, "/"},
        {"by a relative path from its own folder", "./dovrane", folder / "games"},
        {"by a relative path from the unpacked folder", "games/dovrane", folder},
        {"from a directory whose assets hold no font", game, decoy},
        {"through a symbolic link elsewhere", links / "dovrane", empty},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.name);
        expect_plays_and_closes(start(s.program, s.working_directory));
    }

    SCOPED_TRACE("the folder moved and renamed as a whole");
    const fs::path moved = scratch.path() / "moved \xC3\xB8 here";
    fs::rename(folder, moved);
    expect_plays_and_closes(start(moved / "games/dovrane", empty));
}

// Without /proc the packaged game cannot find out where it lies; it then reads the font from the
// working directory, silently, the way a development build does.
TEST_F(PackageChecks, APackagedGameThatCannotLocateItselfFallsBackToTheWorkingDirectory) {
    ASSERT_EQ(geteuid(), 0u) << "hiding /proc from the game takes root";
    const TempDir scratch;
    const fs::path game = unpack_tarball(scratch.path() / "unpacked") / "games/dovrane";
    const fs::path with_font = scratch.path() / "with font";
    fs::create_directories(with_font / "assets");
    fs::copy_file(game.parent_path() / "../share/games/dovrane" / FONT, with_font / FONT);
    const fs::path without_font = scratch.path() / "without font";
    fs::create_directories(without_font);

    auto without_proc = [&](const fs::path& working_directory) {
        LaunchOptions options = start("/usr/bin/unshare", working_directory);
        options.arguments = {"--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                             "mount -t tmpfs none /proc && exec \"$0\"", game.string()};
        return options;
    };
    // The same game, able to see /proc, plays from the folder without a font.
    expect_plays_and_closes(start(game, without_font));
    expect_plays_and_closes(without_proc(with_font));
    expect_fails_naming(without_proc(without_font), without_font / FONT);
}

// A development build never looks for a package directory: laid out exactly like the package,
// with the font also beside the program and above it, it still reads only the working directory.
TEST_F(PackageChecks, ADevelopmentBuildInThePackageLayoutStillReadsOnlyTheWorkingDirectory) {
    const TempDir scratch;
    const fs::path layout = scratch.path() / "dovrane";
    const fs::path game = layout / "games/dovrane";
    fs::create_directories(game.parent_path());
    fs::copy_file(game_binary(), game);
    fs::permissions(game, fs::perms::owner_all);
    for (const fs::path& data : {layout / "share/games/dovrane", layout / "games", layout}) {
        fs::create_directories(data / "assets");
        fs::copy_file(source_directory() / FONT, data / FONT);
    }
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directories(elsewhere);

    expect_fails_naming(start(game, elsewhere), elsewhere / FONT);
    // The control: the same copy, started where its assets are, plays.
    expect_plays_and_closes(start(game, layout));
}

// ---------------------------------------------------------------------------------------------
// The .deb

bool deb_installed() {
    const RunResult query = run_command({"dpkg-query", "-W", "-f=${db:Status-Status}", "dovrane"}, 30s);
    return query.status.success() && query.output != "not-installed";
}

// Runs dpkg, waiting while another package tool (say, an apt-get elsewhere on the machine)
// holds its lock, for up to a minute.
RunResult run_dpkg(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"dpkg"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunResult result = run_command(command);
    for (int attempt = 0; attempt < 60 && !result.status.success() && result.error.find("lock") != std::string::npos;
         ++attempt) {
        std::this_thread::sleep_for(1s);
        result = run_command(command);
    }
    return result;
}

// Installs the .deb for one test and purges it again, whatever happens in between.
class InstalledDeb {
public:
    explicit InstalledDeb(const fs::path& deb) : installing(run_dpkg({"-i", deb.string()})) {}
    ~InstalledDeb() {
        if (!purged_) {
            run_dpkg({"--purge", "dovrane"});
        }
    }
    InstalledDeb(const InstalledDeb&) = delete;
    InstalledDeb& operator=(const InstalledDeb&) = delete;

    RunResult purge() {
        purged_ = true;
        return run_dpkg({"--purge", "dovrane"});
    }

    const RunResult installing;

private:
    bool purged_ = false;
};

// The paths that the .deb holds, from its own listing: "/usr", "/usr/games/dovrane", ...
std::vector<fs::path> paths_in(const fs::path& deb) {
    const RunResult listing = run_command({"dpkg-deb", "-c", deb.string()}, 30s);
    if (!listing.status.success()) {
        throw HarnessError("cannot list the .deb: " + describe(listing));
    }
    std::vector<fs::path> paths;
    for (const std::string& line : lines_of(listing.output)) {
        const std::size_t start = line.find(" ./");
        if (start == std::string::npos || line.size() <= start + 3) {
            continue;
        }
        std::string path = line.substr(start + 2);
        if (path.back() == '/') {
            path.pop_back();
        }
        paths.emplace_back(path);
    }
    return paths;
}

bool exists_here(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// The value of `key` in the [Desktop Entry] group of a desktop file, "" when absent.
std::string desktop_value(const std::string& entry, const std::string& key) {
    for (const std::string& line : lines_of(entry)) {
        if (line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

// The quoted strings of the window's WM_CLASS, as xprop reads them: instance, then class.
std::vector<std::string> wm_class_of(const VirtualDisplay& display, const AppWindow& window) {
    const RunResult xprop = run_command({"xprop", "-display", display.name(), "-id", std::to_string(window.id()), "WM_CLASS"}, 30s);
    if (!xprop.status.success()) {
        throw HarnessError("xprop cannot read WM_CLASS: " + describe(xprop));
    }
    std::vector<std::string> names;
    for (std::size_t open = xprop.output.find('"'); open != std::string::npos; open = xprop.output.find('"', open)) {
        const std::size_t close = xprop.output.find('"', open + 1);
        names.push_back(xprop.output.substr(open + 1, close - open - 1));
        open = close == std::string::npos ? close : close + 1;
    }
    return names;
}

TEST_F(PackageChecks, TheInstalledDebPlaysFromTheRootDirectoryAndGoesWithoutATrace) {
    const fs::path deb = package_from("DOVRANE_PACKAGE_DEB");
    ASSERT_EQ(geteuid(), 0u) << "installing the .deb takes root";
    ASSERT_FALSE(deb_installed()) << "dovrane is installed on this machine already; these checks install and "
                                     "remove it, so remove it first";
    // What the package adds; only directories may be there already, and they must stay.
    std::map<fs::path, bool> there_before;
    for (const fs::path& path : paths_in(deb)) {
        there_before[path] = exists_here(path);
        if (there_before[path]) {
            ASSERT_TRUE(fs::is_directory(path)) << path << " exists already and would be replaced";
        }
    }
    ASSERT_TRUE(there_before.contains("/usr/games/dovrane"));

    {
        InstalledDeb installed(deb);
        ASSERT_TRUE(installed.installing.status.success()) << describe(installed.installing);

        // Laid out as Debian lays out games, the licences of the game and of its font together.
        EXPECT_TRUE(fs::is_regular_file("/usr/games/dovrane"));
        EXPECT_TRUE(fs::is_regular_file("/usr/share/games/dovrane" / FONT));
        EXPECT_TRUE(fs::is_regular_file("/usr/share/man/man6/dovrane.6.gz"));
        expect_contains(child_process::read_whole_file("/usr/share/doc/dovrane/copyright"),
                        {"Copyright: 2026 The Dovrane developers", "License: Expat", "Permission is hereby granted",
                         "Copyright: 2010, NAVER Corporation", "License: OFL-1.1", " SIL OPEN FONT LICENSE",
                         " Version 1.1"},
                        "the copyright file");
        // Dependencies read off the program's libraries come with their least versions.
        const RunResult depends = run_command({"dpkg-query", "-W", "-f=${Depends}", "dovrane"}, 30s);
        expect_contains(depends.output, {"libc6 (>= ", "libsdl2-2.0-0 (>= ", "libsdl2-ttf-2.0-0 (>= "}, "Depends");

        // The desktop entry and the software-centre metadata, as their own validators judge them.
        const fs::path entry_file = "/usr/share/applications/org.dovrane.Dovrane.desktop";
        const RunResult entry_check = run_command({"desktop-file-validate", entry_file.string()}, 30s);
        EXPECT_TRUE(entry_check.status.success()) << describe(entry_check);
        EXPECT_EQ(entry_check.output + entry_check.error, "") << "desktop-file-validate has remarks";
        const RunResult metainfo_check = run_command(
            {"appstreamcli", "validate", "--no-net", "/usr/share/metainfo/org.dovrane.Dovrane.metainfo.xml"}, 60s);
        EXPECT_TRUE(metainfo_check.status.success()) << describe(metainfo_check);

        const std::string entry = child_process::read_whole_file(entry_file);
        EXPECT_EQ(desktop_value(entry, "Name"), "Dovrane");
        EXPECT_TRUE((";" + desktop_value(entry, "Categories")).find(";Game;") != std::string::npos) << entry;
        const std::string icon = desktop_value(entry, "Icon");
        EXPECT_TRUE(fs::is_regular_file("/usr/share/icons/hicolor/scalable/apps/" + icon + ".svg")) << icon;
        const std::string command = desktop_value(entry, "Exec");
        ASSERT_EQ(command, "/usr/games/dovrane");

        // Started as a menu would start it, from the root directory.
        expect_plays_and_closes(start(command, "/"));

        // A dock matches the running window to this entry by the window's class: it names the
        // entry's StartupWMClass, which is the entry's own ID.
        {
            const std::string desktop_id = entry_file.stem().string();
            EXPECT_EQ(desktop_value(entry, "StartupWMClass"), desktop_id);
            Process game(start(command, "/"));
            const AppWindow window = display->wait_for_window(GAME_TITLE, 20s, &game);
            EXPECT_EQ(wm_class_of(*display, window), (std::vector<std::string>{desktop_id, desktop_id}));
            window.request_close();
            EXPECT_TRUE(game.wait(10s).success()) << game.standard_error();
        }

        const RunResult purged = installed.purge();
        EXPECT_TRUE(purged.status.success()) << describe(purged);
    }
    EXPECT_FALSE(deb_installed());
    for (const auto& [path, before] : there_before) {
        EXPECT_EQ(exists_here(path), before) << path << (before ? " is gone" : " is left behind");
    }
}

}  // namespace
}  // namespace e2e
