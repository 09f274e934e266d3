// The package-directory rule as the packaged build compiles it: the data folder lies at a fixed
// place beside the running executable, and the font is read from there whatever the working
// directory. Built into a program of its own, with the packaged build's switch on.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "game/asset_path.hpp"

namespace fs = std::filesystem;

namespace {

// This program lies in <build>/tests, so its data folder is <build>/share/games/dovrane.
fs::path expected_data_folder() { return fs::canonical(DOVRANE_TEST_BINARY_DIR).parent_path() / "share/games/dovrane"; }

TEST(PackagedBuild, FindsItsDataBesideItsExecutableFromAnyWorkingDirectory) {
    const fs::path home = fs::current_path();
    for (const fs::path& working_directory : {fs::path("/"), fs::temp_directory_path()}) {
        SCOPED_TRACE(working_directory.string());
        fs::current_path(working_directory);
        EXPECT_EQ(package_directory(), std::optional<fs::path>(expected_data_folder()));
        EXPECT_EQ(resource_path(FONT_FILE), (expected_data_folder() / FONT_FILE).string());
    }
    fs::current_path(home);
}

}  // namespace
