// The installed .deb as a player meets it, on a private X server: laid out as Debian lays out
// games, its desktop entry and metadata valid, started from the root directory as a menu would,
// its window's class its entry's, and purged without a trace.
#include "packages.hpp"

#include <unistd.h>

#include <map>
#include <thread>

namespace e2e {
namespace {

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
        bool no_homepage_named = false;
        bool other_remarks = false;
        for (const std::string& line : lines_of(metainfo_check.output + metainfo_check.error)) {
            if (line.rfind("W: ", 0) == 0 || line.rfind("E: ", 0) == 0) {
                const bool no_homepage = line.find(": url-homepage-missing") != std::string::npos;
                no_homepage_named = no_homepage_named || no_homepage;
                other_remarks = other_remarks || !no_homepage;
            }
            EXPECT_EQ(line.find("deprecated"), std::string::npos) << describe(metainfo_check);
        }
        EXPECT_TRUE(metainfo_check.status.success() || (no_homepage_named && !other_remarks))
            << describe(metainfo_check);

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
