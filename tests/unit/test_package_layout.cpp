// The package-directory rule as the packaged build compiles it: the data folder lies at a fixed
// place beside the running executable, and the font is read from there whatever the working
// directory. Built into a program of its own, with the packaged build's switch on.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "game/asset_path.hpp"
#include "game/system.hpp"

namespace fs = std::filesystem;

namespace {

// This program lies in <build>/tests, so its data folder is <build>/share/games/dovrane as the
// Linux packages lay it out, and <build>/tests itself as the Windows package does.
fs::path expected_data_folder() {
#ifdef _WIN32
    return fs::canonical(DOVRANE_TEST_BINARY_DIR) / "";
#else   // !_WIN32
    return fs::canonical(DOVRANE_TEST_BINARY_DIR).parent_path() / "share" / "games" / "dovrane";
#endif  // _WIN32
}

TEST(PackagedBuild, FindsItsDataBesideItsExecutableFromAnyWorkingDirectory) {
    const fs::path home = fs::current_path();
    const fs::path data_folder = expected_data_folder();  // found while the build tree's drive is current
    for (const fs::path& working_directory : {fs::path("/"), fs::temp_directory_path()}) {
        SCOPED_TRACE(working_directory.string());
        fs::current_path(working_directory);
        EXPECT_EQ(package_directory(), std::optional<fs::path>(data_folder));
        EXPECT_EQ(resource_path(FONT_FILE), utf8_string(data_folder / FONT_FILE));
    }
    fs::current_path(home);
}

}  // namespace
