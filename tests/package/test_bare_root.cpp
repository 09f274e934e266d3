// The tarball on a bare Debian root, with nothing but the X11 client libraries: started in a
// chroot from the root directory, it plays and ends cleanly on a close request.
#include "packages.hpp"

#include <unistd.h>

#include <cstdlib>

namespace e2e {
namespace {

// The root that 52-bare-root.sh (or, for an ARM tarball, 80-arm.sh) has unpacked: a minimal
// Debian of the machine's own release and the tarball's architecture, with the X11 client
// libraries. An ARM game started in it runs under the emulator that the ARM stage has registered
// for its programs.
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

}  // namespace
}  // namespace e2e
