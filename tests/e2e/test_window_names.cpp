// The name a dock or a menu matches the game's X11 window by: its WM_CLASS, the desktop entry's
// ID unless the player set a class of their own in the environment, which then wins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "running_game.hpp"

namespace e2e {
namespace {

class WindowNames : public OnVirtualDisplay {};

TEST_F(WindowNames, TheWindowsClassIsTheDesktopEntrysIdUnlessThePlayerSetOne) {
    struct Case {
        const char* session;
        EnvironmentChanges environment;
        std::vector<std::string> wm_class;  // instance name, class
    };
    const std::vector<Case> cases{
        {"no class set",
         {{"SDL_VIDEO_X11_WMCLASS", std::nullopt}, {"SDL_VIDEO_WAYLAND_WMCLASS", std::nullopt}},
         {"org.dovrane.Dovrane", "org.dovrane.Dovrane"}},
        {"the player's own X11 class",
         {{"SDL_VIDEO_X11_WMCLASS", "net.example.PlayersOwn"}, {"SDL_VIDEO_WAYLAND_WMCLASS", std::nullopt}},
         {"net.example.PlayersOwn", "net.example.PlayersOwn"}},
        {"the video driver variable set but empty, as some launchers leave it: SDL's own pick, X11 here",
         {{"SDL_VIDEO_X11_WMCLASS", std::nullopt},
          {"SDL_VIDEO_WAYLAND_WMCLASS", std::nullopt},
          {"SDL_VIDEODRIVER", ""}},
         {"org.dovrane.Dovrane", "org.dovrane.Dovrane"}},
        {"a Wayland app_id only, which X11 does not read",
         {{"SDL_VIDEO_X11_WMCLASS", std::nullopt}, {"SDL_VIDEO_WAYLAND_WMCLASS", "net.example.WaylandOnly"}},
         {"org.dovrane.Dovrane", "org.dovrane.Dovrane"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        LaunchOptions options = game_on(*display);
        for (const auto& [name, value] : c.environment) {
            options.environment[name] = value;
        }
        Process game(options);
        const AppWindow window = display->wait_for_window(GAME_TITLE, 20s, &game);
        EXPECT_EQ(window.wm_class(), c.wm_class);
        window.request_close();
        const ExitStatus status = game.wait(10s);
        EXPECT_TRUE(status.success()) << status;
        EXPECT_EQ(game.standard_error(), "");
    }
}

}  // namespace
}  // namespace e2e
