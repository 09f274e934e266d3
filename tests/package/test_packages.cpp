// The packages as a player meets them, each on a private X server: the unpacked tarball and the
// installed .deb start from any directory, show the status line and end cleanly on a close
// request, and removing the .deb leaves the machine as it was. A development build, on the
// other hand, never takes a package's layout for its own. The tarball asks the system for glibc
// and little else, and plays on a bare Debian root that has nothing but the X11 client libraries.
//
// The packages come from DOVRANE_PACKAGE_TARBALL and DOVRANE_PACKAGE_DEB, set by
// scripts/check.d/50-packages.sh, which builds them first. Installing the .deb needs root. The
// bare root's check (BareDebianRoot) runs from scripts/check.d/52-bare-root.sh, which makes the
// root and names it in DOVRANE_BARE_ROOT; entering it needs root too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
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
        throw HarnessError(std::string(variable) +
                           " is not set: run these checks through scripts/check.d/50-packages.sh");
    }
    const fs::path file = fs::absolute(value);
    if (!fs::is_regular_file(file)) {
        throw HarnessError(std::string(variable) + " names no file: " + file.string());
    }
    return file;
}

// What the checks need to know of the tarball's processor, by the name its file carries
// ("dovrane-1.0.0-linux-aarch64.tar.gz"): Debian's folder for its libraries and the name of the
// loader that its programs ask the system for.
struct TarballArchitecture {
    std::string name;
    std::string multiarch;
    std::string loader;
    std::string processor;  // as the tarball's note names it to a player
};

TarballArchitecture tarball_architecture() {
    const std::vector<TarballArchitecture> known{
        {"x86_64", "x86_64-linux-gnu", "ld-linux-x86-64.so.2", "a 64-bit PC: an x86_64 processor (Intel or AMD)"},
        {"aarch64", "aarch64-linux-gnu", "ld-linux-aarch64.so.1",
         "64-bit ARM: an aarch64 processor (ARMv8 or newer) on 64-bit Linux"},
        {"armhf", "arm-linux-gnueabihf", "ld-linux-armhf.so.3",
         "32-bit ARM with hardware floating point (armhf): ARMv7 or newer"},
    };
    const std::string file = package_from("DOVRANE_PACKAGE_TARBALL").filename().string();
    for (const TarballArchitecture& architecture : known) {
        if (file.ends_with("-linux-" + architecture.name + ".tar.gz")) {
            return architecture;
        }
    }
    throw HarnessError("the tarball's name gives no processor these checks know: " + file);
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

    // Starts the game and expects it to fail with the one-line report naming `font_path` (once
    // the message box with the report is closed).
    void expect_fails_naming(const LaunchOptions& options, const fs::path& font_path) {
        EXPECT_TRUE(is_one_line_failure_report(run_closing_report_box(*display, options, 15s), font_path.string()));
    }

    // Unpacks the tarball into `into` and returns the one folder it made.
    static fs::path unpack_tarball(const fs::path& into) {
        fs::create_directories(into);
        const RunResult unpacked =
            run_command({"tar", "-xzf", package_from("DOVRANE_PACKAGE_TARBALL").string(), "-C", into.string()});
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
    expect_contains(child_process::read_whole_file(folder / "LICENSE"), {"MIT License", "Permission is hereby granted"},
                    "LICENSE");
    expect_contains(child_process::read_whole_file(folder / "OFL.txt"),
                    {"SIL OPEN FONT LICENSE", "Version 1.1", "NAVER Corporation"}, "OFL.txt");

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
        options.arguments = {
            "--mount",    "--propagation", "private", "--", "/bin/sh", "-c", "mount -t tmpfs none /proc && exec \"$0\"",
            game.string()};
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
// The tarball beyond Debian

bool is_elf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, sizeof magic) && std::string(magic, sizeof magic) ==
                                               "\x7f"
                                               "ELF";
}

// The values of one kind of entry (NEEDED, RUNPATH) of an ELF file's dynamic section.
std::vector<std::string> dynamic_entries(const fs::path& file, const std::string& kind) {
    const RunResult dump = run_command({"readelf", "-d", "-W", file.string()}, 30s);
    if (!dump.status.success()) {
        throw HarnessError("readelf cannot read " + file.string() + ": " + describe(dump));
    }
    std::vector<std::string> values;
    for (const std::string& line : lines_of(dump.output)) {
        // " 0x0000000000000001 (NEEDED)             Shared library: [libc.so.6]"
        const std::size_t tag = line.find("(" + kind + ")");
        const std::size_t open = line.find('[', tag);
        const std::size_t close = line.rfind(']');
        if (tag != std::string::npos && open != std::string::npos && close != std::string::npos && close > open) {
            values.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    return values;
}

// The newest glibc symbol version that an ELF file asks for, as {major, minor}.
std::pair<int, int> newest_glibc_version(const fs::path& file) {
    const RunResult dump = run_command({"objdump", "-T", file.string()}, 30s);
    if (!dump.status.success()) {
        throw HarnessError("objdump cannot read " + file.string() + ": " + describe(dump));
    }
    // "0000000000000000      DF *UND*  0000000000000000 (GLIBC_2.34) __libc_start_main"
    std::pair<int, int> newest{0, 0};
    const std::string marker = "GLIBC_";
    for (std::size_t at = dump.output.find(marker); at != std::string::npos; at = dump.output.find(marker, at + 1)) {
        std::istringstream version(dump.output.substr(at + marker.size(), 8));
        int major = 0;
        int minor = 0;
        char dot = 0;
        if (version >> major >> dot >> minor && dot == '.') {
            newest = std::max(newest, std::pair{major, minor});
        }
    }
    return newest;
}

// Every program and library in the tarball asks the system only for glibc (2.34 at most, the one
// requirement the tarball's note names) and for the unwinder that comes with every glibc; SDL2
// and SDL2_ttf come from its own lib/, with their licences beside them and the Debian revisions
// of the sources they were built from.
TEST_F(PackageChecks, TheTarballAsksTheSystemForGlibcAlone) {
    const TempDir scratch;
    const fs::path folder = unpack_tarball(scratch.path());
    ASSERT_TRUE(fs::is_directory(folder / "lib")) << "the tarball carries no libraries";
    std::set<std::string> carried;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "lib")) {
        carried.insert(entry.path().filename().string());
    }
    EXPECT_EQ(carried, (std::set<std::string>{"libSDL2-2.0.so.0", "libSDL2_ttf-2.0.so.0"}));
    for (const char* licence : {"SDL2", "SDL2_ttf", "FreeType"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / "licenses" / licence / "LICENSE.txt")) << licence;
    }
    expect_contains(child_process::read_whole_file(folder / "licenses/FreeType/LICENSE.txt"),
                    {"The FreeType Project LICENSE"}, "FreeType's licence");
    expect_contains(child_process::read_whole_file(folder / "licenses/debian-sources.txt"),
                    {"  libsdl2 2.26.5+dfsg-", "  libsdl2-ttf 2.20.1+dfsg-", "  freetype 2.12.1+dfsg-"},
                    "licenses/debian-sources.txt");
    const std::set<std::string> from_the_system{"libc.so.6",       "libm.so.6",  "libdl.so.2",
                                                "libpthread.so.0", "librt.so.1", tarball_architecture().loader,
                                                "libgcc_s.so.1"};
    int elf_files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || !is_elf(entry.path())) {
            continue;
        }
        ++elf_files;
        SCOPED_TRACE(fs::relative(entry.path(), folder).string());
        for (const std::string& needed : dynamic_entries(entry.path(), "NEEDED")) {
            EXPECT_TRUE(from_the_system.contains(needed) || carried.contains(needed)) << "needs " << needed;
            EXPECT_FALSE(needed.starts_with("libstdc++")) << "the C++ runtime belongs inside the program";
        }
        const auto [major, minor] = newest_glibc_version(entry.path());
        EXPECT_LE(major * 1000 + minor, 2034) << "needs glibc " << major << "." << minor;
    }
    EXPECT_EQ(elf_files, 3);
    EXPECT_EQ(dynamic_entries(folder / "games/dovrane", "RUNPATH"), std::vector<std::string>{"$ORIGIN/../lib"});
    expect_contains(child_process::read_whole_file(folder / "README.txt"), {"glibc 2.34 or newer", "lib/"},
                    "README.txt");
}

// The tarball's note is its own architecture's: it names the processor the tarball is built for
// (and no other's) and the glibc it needs, and says how to remove the game: the menu entry
// first, while the script that takes it out is still there, then the folder.
TEST_F(PackageChecks, TheTarballsNoteNamesItsProcessorAndGlibcAndHowToRemoveTheGame) {
    const TempDir scratch;
    const fs::path folder = unpack_tarball(scratch.path());
    const std::string note = child_process::read_whole_file(folder / "README.txt");
    const TarballArchitecture architecture = tarball_architecture();
    const std::vector<std::string> lines = lines_of(note);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("Dovrane ") && lines.front().ends_with(" for Linux on " + architecture.name))
        << lines.front();
    expect_contains(note,
                    {"This build is for " + architecture.processor + ".\n",
                     "It runs on any current Linux desktop whose C library is glibc 2.34 or newer."},
                    "README.txt");
    for (const char* other : {"x86_64 processor", "aarch64 processor", "(armhf)"}) {
        if (architecture.processor.find(other) == std::string::npos) {
            EXPECT_EQ(note.find(other), std::string::npos) << "README.txt names another processor: " << other;
        }
    }
    const std::string removal =
        "To remove the game, first take it out of the menu, if you added it there:\n"
        "run ./install-menu-entry --remove in this folder. Then delete this folder.\n";
    EXPECT_NE(note.find(removal), std::string::npos) << "README.txt does not say how to remove the game:\n" << note;
}

// The SDL2 that the tarball carries links nothing but glibc, so it must load each video, audio
// and input library by name when it starts: the names of the back ends that a desktop may need
// must all be in it. A build that lacked the headers of one would silently lack that back end.
TEST_F(PackageChecks, TheCarriedSDL2LoadsEveryBackEndAtRunTime) {
    const TempDir scratch;
    const fs::path folder = unpack_tarball(scratch.path());
    const std::string library = child_process::read_whole_file(folder / "lib/libSDL2-2.0.so.0");
    for (const char* back_end : {"libX11.so.6",
                                 "libXext.so.6",
                                 "libXcursor.so.1",
                                 "libXi.so.6",
                                 "libXfixes.so.3",
                                 "libXrandr.so.2",
                                 "libXss.so.1",
                                 "libxkbcommon.so.0",
                                 "libwayland-client.so.0",
                                 "libwayland-egl.so.1",
                                 "libwayland-cursor.so.0",
                                 "libdecor-0.so.0",
                                 "libEGL.so.1",
                                 "libGL.so.1",
                                 "libGLESv2.so.2",
                                 "libdrm.so.2",
                                 "libgbm.so.1",
                                 "libasound.so.2",
                                 "libpulse-simple.so.0",
                                 "libpipewire-0.3.so.0",
                                 "libjack.so.0",
                                 "libsndio.so.7",
                                 "libsamplerate.so.0",
                                 "libdbus-1.so.3",
                                 "libudev.so.1"}) {
        EXPECT_NE(library.find(std::string(1, '\0') + back_end + std::string(1, '\0')), std::string::npos)
            << "the carried SDL2 never loads " << back_end;
    }
}

// The root that 52-bare-root.sh (or, for an ARM tarball, 80-arm.sh) has unpacked: a minimal
// Debian 12 of the tarball's architecture with the X11 client libraries. An ARM game started in
// it runs under the emulator that the ARM stage has registered for its programs.
class BareDebianRoot : public PackageChecks {
protected:
    static fs::path bare_root() {
        const char* value = std::getenv("DOVRANE_BARE_ROOT");
        if (value == nullptr || !fs::is_directory(value)) {
            throw HarnessError(
                "DOVRANE_BARE_ROOT names no folder: run this check through scripts/check.d/52-bare-root.sh");
        }
        return fs::canonical(value);
    }
};

TEST_F(BareDebianRoot, TheTarballPlaysThereStartedFromTheRootDirectory) {
    ASSERT_EQ(geteuid(), 0u) << "entering the root takes root";
    const fs::path bare = bare_root();
    // Bare as promised: the X11 client libraries, and none of the ones the tarball brings or
    // that a system's SDL2_ttf would bring along.
    const fs::path libraries = bare / "usr/lib" / tarball_architecture().multiarch;
    for (const char* present : {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXfixes.so.3",
                                "libXrandr.so.2", "libXss.so.1", "libxkbcommon.so.0"}) {
        ASSERT_TRUE(fs::exists(libraries / present)) << present << " is not in " << libraries;
    }
    // A root unpacked by debootstrap's first stage keeps /lib a folder of its own.
    for (const fs::path& top : {bare / "usr", bare / "lib"}) {
        if (fs::is_symlink(top) || !fs::is_directory(top)) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
            const std::string name = entry.path().filename().string();
            for (const char* absent : {"libSDL2", "libfreetype", "libharfbuzz"}) {
                EXPECT_FALSE(name.starts_with(absent)) << entry.path() << " is in the bare root";
            }
        }
    }

    const fs::path folder = unpack_tarball(bare / "opt/dovrane");
    const fs::path inside = fs::path("/") / fs::relative(folder / "games/dovrane", bare);
    // In a mount namespace of its own, which takes the X server's socket folder and /proc along
    // into the root and ends with the game, however the game ends.
    LaunchOptions chrooted = start("/usr/bin/unshare", "/");
    chrooted.arguments = {"--mount",
                          "--propagation",
                          "private",
                          "--",
                          "/bin/sh",
                          "-c",
                          "mkdir -p \"$0/tmp/.X11-unix\" && mount --bind /tmp/.X11-unix \"$0/tmp/.X11-unix\" && "
                          "mount -t proc proc \"$0/proc\" && exec chroot \"$0\" \"$1\"",
                          bare.string(),
                          inside.string()};
    expect_plays_and_closes(chrooted);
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
    const RunResult xprop =
        run_command({"xprop", "-display", display.name(), "-id", std::to_string(window.id()), "WM_CLASS"}, 30s);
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
        const RunResult metainfo_check = run_command({"appstreamcli", "validate", "--no-net",
                                                      "/usr/share/metainfo/org.dovrane.Dovrane.metainfo.xml"},
                                                     60s);
        // The game has no web site, and AppStream 1.0 warns that no homepage is named; that warning
        // alone may fail the check (0.16 does not know it). No other warning or error, and nothing
        // that AppStream has deprecated, even as a remark.
        bool only_no_homepage = true;
        for (const std::string& line : lines_of(metainfo_check.output + metainfo_check.error)) {
            if ((line.rfind("W: ", 0) == 0 || line.rfind("E: ", 0) == 0) &&
                line.find(": url-homepage-missing") == std::string::npos) {
                only_no_homepage = false;
            }
            EXPECT_EQ(line.find("deprecated"), std::string::npos) << describe(metainfo_check);
        }
        EXPECT_TRUE(metainfo_check.status.success() || only_no_homepage) << describe(metainfo_check);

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

// ---------------------------------------------------------------------------------------------
// The tarball in the menu, for one user

// The icons that the tarball carries and install-menu-entry copies, by their place in the icon
// theme's folder.
const std::vector<std::string> MENU_ICONS{"hicolor/scalable/apps/org.dovrane.Dovrane.svg",
                                          "hicolor/48x48/apps/org.dovrane.Dovrane.png",
                                          "hicolor/128x128/apps/org.dovrane.Dovrane.png",
                                          "hicolor/256x256/apps/org.dovrane.Dovrane.png"};

class MenuScript : public PackageChecks {
protected:
    // Runs the tarball's script by the path `script`, from `working_directory`, for a player whose
    // home is `home`, with XDG_DATA_HOME as given (std::nullopt: unset).
    static RunResult run_script(const fs::path& script, const fs::path& working_directory, const fs::path& home,
                                const std::optional<std::string>& data_home, std::vector<std::string> arguments = {}) {
        return run(LaunchOptions{script,
                                 std::move(arguments),
                                 working_directory,
                                 {{"HOME", home.string()}, {"XDG_DATA_HOME", data_home}}},
                   60s);
    }

    // Starts the entry as a desktop's menu does, through GLib's launcher, which reads Exec by the
    // rules of desktop entries; waits for a frame with the status line, closes the window as a
    // window manager would and waits for the window to go. The launcher leaves the game running
    // on its own, so its exit status is the launcher's to see, not ours.
    void expect_menu_starts_and_closes(const fs::path& entry_file) {
        const RunResult launched =
            run(LaunchOptions{"gio", {"launch", entry_file.string()}, "/", display->environment()}, 60s);
        ASSERT_TRUE(launched.status.success()) << describe(launched);
        const AppWindow window = display->wait_for_window(GAME_TITLE, 20s);
        window.wait_for_picture(shows_status_line, 10s);
        window.request_close();
        EXPECT_TRUE(poll_until([&] { return display->find_windows(GAME_TITLE).empty(); }, 10s))
            << "the window is still there after a close request";
    }
};

// The entry names the game by the unpacked folder's path, however odd the folder's name: the
// path is one argument in double quotes, in which \ " ` and $ take a backslash; every backslash
// is then doubled again, as in any value of a desktop entry.
TEST_F(MenuScript, TheEntryStartsTheGameFromTheUnpackedFolderWhateverItsName) {
    const TempDir scratch;
    const std::string base = fs::canonical(scratch.path()).string();
    fs::path folder = unpack_tarball(scratch.path() / "unpacked");
    const std::string top = folder.filename().string();
    struct Folder {
        std::string name;
        std::string in_exec;
        std::string in_try_exec;
    };
    const std::vector<Folder> folders{
        {"Spiele f\xC3\xBCr alle", "Spiele f\xC3\xBCr alle", "Spiele f\xC3\xBCr alle"},
        {R"(it's "quoted" $HOME)", R"(it's \\"quoted\\" \\$HOME)", R"(it's "quoted" $HOME)"},
        {R"(back\slash `tick`)", R"(back\\\\slash \\`tick\\`)", R"(back\\slash `tick`)"},
    };
    expect_contains(child_process::read_whole_file(folder / "README.txt"),
                    {"./install-menu-entry", "./install-menu-entry --remove", "~/.local/share/applications"},
                    "README.txt");
    for (const Folder& f : folders) {
        SCOPED_TRACE(f.name);
        fs::create_directories(scratch.path() / f.name);
        fs::rename(folder, scratch.path() / f.name / top);
        folder = scratch.path() / f.name / top;
        const TempDir home;
        const RunResult added = run_script(folder / "install-menu-entry", "/", home.path(), std::nullopt);
        ASSERT_TRUE(added.status.success()) << describe(added);

        const fs::path entry_file = home.path() / ".local/share/applications/org.dovrane.Dovrane.desktop";
        ASSERT_TRUE(fs::is_regular_file(entry_file)) << describe(added);
        const std::string entry = child_process::read_whole_file(entry_file);
        EXPECT_EQ(desktop_value(entry, "Exec"), "\"" + base + "/" + f.in_exec + "/" + top + "/games/dovrane\"");
        EXPECT_EQ(desktop_value(entry, "TryExec"), base + "/" + f.in_try_exec + "/" + top + "/games/dovrane");
        EXPECT_EQ(desktop_value(entry, "Icon"), "org.dovrane.Dovrane");
        EXPECT_EQ(desktop_value(entry, "StartupWMClass"), "org.dovrane.Dovrane");
        for (const std::string& icon : MENU_ICONS) {
            const fs::path copied = home.path() / ".local/share/icons" / icon;
            ASSERT_TRUE(fs::is_regular_file(copied)) << icon;
            EXPECT_EQ(child_process::read_whole_file(copied),
                      child_process::read_whole_file(folder / "share/icons" / icon))
                << icon;
        }
        const RunResult entry_check = run_command({"desktop-file-validate", entry_file.string()}, 30s);
        EXPECT_TRUE(entry_check.status.success()) << describe(entry_check);
        EXPECT_EQ(entry_check.output + entry_check.error, "") << "desktop-file-validate has remarks";

        expect_menu_starts_and_closes(entry_file);
    }
}

// Started through a link to the folder, from anywhere, the script writes where XDG_DATA_HOME says
// when that is an absolute path and under ~/.local/share otherwise; --remove then takes out the
// entry and the icons, and nothing else that is there.
TEST_F(MenuScript, ItWritesWhereXdgDataHomeSaysAndRemovesOnlyWhatItWrote) {
    const TempDir scratch;
    const fs::path folder = fs::canonical(unpack_tarball(scratch.path() / "unpacked"));
    const fs::path link = scratch.path() / "link to the game";
    fs::create_directory_symlink(folder, link);
    const fs::path own = scratch.path() / "own data home";
    struct Case {
        const char* name;
        std::optional<std::string> xdg_data_home;
        bool counts;
    };
    const std::vector<Case> cases{
        {"XDG_DATA_HOME unset", std::nullopt, false},
        {"XDG_DATA_HOME an absolute path", own.string(), true},
        {"XDG_DATA_HOME empty", "", false},
        {"XDG_DATA_HOME a relative path", "relative/share", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir home;
        const fs::path data_home = c.counts ? own : home.path() / ".local/share";
        const std::vector<fs::path> neighbours{data_home / "applications/org.example.Other.desktop",
                                               data_home / "icons/hicolor/48x48/apps/org.example.Other.png"};
        for (const fs::path& neighbour : neighbours) {
            fs::create_directories(neighbour.parent_path());
            std::ofstream(neighbour) << "someone else's\n";
        }
        const fs::path entry_file = data_home / "applications/org.dovrane.Dovrane.desktop";

        const RunResult added = run_script(link / "install-menu-entry", home.path(), home.path(), c.xdg_data_home);
        ASSERT_TRUE(added.status.success()) << describe(added);
        ASSERT_TRUE(fs::is_regular_file(entry_file)) << describe(added);
        EXPECT_EQ(desktop_value(child_process::read_whole_file(entry_file), "Exec"),
                  "\"" + folder.string() + "/games/dovrane\"");
        for (const std::string& icon : MENU_ICONS) {
            EXPECT_TRUE(fs::is_regular_file(data_home / "icons" / icon)) << icon;
        }
        // Nothing went to the place that did not count.
        EXPECT_FALSE(fs::exists(c.counts ? home.path() / ".local" : own / "applications/org.dovrane.Dovrane.desktop"));
        EXPECT_FALSE(fs::exists(home.path() / "relative"));

        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE("--remove, time " + std::to_string(time));
            const RunResult removed =
                run_script(link / "install-menu-entry", home.path(), home.path(), c.xdg_data_home, {"--remove"});
            EXPECT_TRUE(removed.status.success()) << describe(removed);
            EXPECT_FALSE(fs::exists(entry_file));
            for (const std::string& icon : MENU_ICONS) {
                EXPECT_FALSE(fs::exists(data_home / "icons" / icon)) << icon;
            }
            for (const fs::path& neighbour : neighbours) {
                EXPECT_EQ(child_process::read_whole_file(neighbour), "someone else's\n") << neighbour;
            }
        }
        if (c.counts) {
            fs::remove_all(own);
        }
    }
}

// What the script cannot do it refuses, with a reason, and writes nothing.
TEST_F(MenuScript, ItRefusesWhatItCannotDoAndWritesNothing) {
    const TempDir scratch;
    const fs::path unpacked = unpack_tarball(scratch.path() / "unpacked");
    const fs::path broken = scratch.path() / "line\nbreak";
    fs::create_directories(broken);
    fs::copy(unpacked, broken / "copied", fs::copy_options::recursive);
    const fs::path percent = scratch.path() / "100% mine";
    fs::create_directories(percent);
    fs::copy(unpacked, percent / "copied", fs::copy_options::recursive);
    const fs::path latin1 = scratch.path() / "Spiele f\xFCr alle";
    fs::create_directories(latin1);
    fs::copy(unpacked, latin1 / "copied", fs::copy_options::recursive);
    struct Refusal {
        const char* name;
        fs::path script;
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    const std::vector<Refusal> refusals{
        {"an unknown option", unpacked / "install-menu-entry", {"--bogus"}, 2, "usage: "},
        {"two options", unpacked / "install-menu-entry", {"--remove", "--remove"}, 2, "usage: "},
        {"a folder with a line break in its path", broken / "copied/install-menu-entry", {}, 1, "line break"},
        // Launchers differ on a % in a quoted path, which a desktop entry writes as %%.
        {"a folder with a % in its path", percent / "copied/install-menu-entry", {}, 1, "with % in its path"},
        // A desktop entry is UTF-8 throughout; this name is Latin-1.
        {"a folder whose name is not UTF-8", latin1 / "copied/install-menu-entry", {}, 1, "UTF-8"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        const TempDir home;
        const RunResult refused = run_script(r.script, "/", home.path(), std::nullopt, r.arguments);
        EXPECT_TRUE(refused.status.exited && refused.status.code == r.status) << describe(refused);
        EXPECT_NE(refused.error.find(r.says), std::string::npos) << describe(refused);
        EXPECT_TRUE(fs::is_empty(home.path())) << "the script wrote into the home folder";
    }
}

}  // namespace
}  // namespace e2e
