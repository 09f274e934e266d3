// The unpacked tarball as a player meets it, on a private X server: it starts from any directory,
// shows the status line and ends cleanly on a close request, and falls back to the working
// directory where it cannot locate itself, while a development build never takes the package's
// layout for its own. Beyond Debian: it asks the system for glibc and little else, its note names
// its own processor, and its SDL2 loads every back end at run time.
#include "packages.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace e2e {
namespace {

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

}  // namespace
}  // namespace e2e
