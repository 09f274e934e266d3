// The tarball's menu script, install-menu-entry, for one user: the entry it writes starts the game
// from the unpacked folder whatever its name, it writes where XDG_DATA_HOME says and removes only
// what it wrote, and it refuses what it cannot do.
#include "packages.hpp"

#include <fstream>

namespace e2e {
namespace {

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
