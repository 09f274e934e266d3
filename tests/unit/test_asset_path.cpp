// Resolving data-file paths: the package directory when there is one, else the absolute working
// directory, whatever goes wrong while asking for the package directory.
#include "game/asset_path.hpp"
#include "game/system.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* FONT = FONT_FILE;

// What joining puts between a folder and a relative path: the platform's own separator.
#ifdef _WIN32
const std::string SEPARATOR = "\\";
#else   // !_WIN32
const std::string SEPARATOR = "/";
#endif  // _WIN32

PackageDirectoryQuery gives(const fs::path& directory) {
    return [directory] { return std::optional<fs::path>(directory); };
}

std::optional<fs::path> no_package() { return std::nullopt; }

// Runs each test in a working directory of its own and returns to the old one afterwards.
class AssetPath : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        // Named in UTF-8 explicitly: a plain string would be read in the ANSI code page on Windows.
        scratch_ = fs::temp_directory_path() / fs::path(u8"dovrane asset path \u00E9 ");
        scratch_ += ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
    }

    void TearDown() override {
        fs::current_path(home_);
        fs::remove_all(scratch_);
    }

    fs::path home_;
    fs::path scratch_;
};

TEST_F(AssetPath, ResolvesAgainstThePackageDirectoryOrElseTheWorkingDirectory) {
    struct Case {
        const char* name;
        PackageDirectoryQuery query;
        fs::path working_directory;  // empty: the test's scratch folder
        std::string relative;
        std::string expected;  // a leading "@" stands for the scratch folder, "^" for the root folder
    };
    const fs::path scratch_cwd{};
    std::vector<Case> cases{
        {"package directory", gives("/usr/share/games/dovrane"), scratch_cwd, FONT,
         "/usr/share/games/dovrane" + SEPARATOR + "assets/NanumGothicCoding-Bold.ttf"},
        {"package directory ending in a separator", gives("/usr/share/games/dovrane/"), scratch_cwd, FONT,
         "/usr/share/games/dovrane/assets/NanumGothicCoding-Bold.ttf"},
        {"package directory with a space and a non-ASCII letter",
         gives(fs::path(u8"/tmp/my games/d\u00F8vrane/share/games/dovrane")), scratch_cwd, FONT,
         "/tmp/my games/d\xC3\xB8vrane/share/games/dovrane" + SEPARATOR + "assets/NanumGothicCoding-Bold.ttf"},
        {"package directory wins over the working directory", gives("/opt/dovrane"), "/", FONT,
         "/opt/dovrane" + SEPARATOR + "assets/NanumGothicCoding-Bold.ttf"},
        {"no package directory", no_package, scratch_cwd, FONT, "@" + SEPARATOR + "assets/NanumGothicCoding-Bold.ttf"},
        {"no package directory, working directory ending in a separator", no_package, "/", FONT,
         "^assets/NanumGothicCoding-Bold.ttf"},
        {"an empty package directory counts as none", gives(""), scratch_cwd, FONT,
         "@" + SEPARATOR + "assets/NanumGothicCoding-Bold.ttf"},
        {"query throws a filesystem error",
         []() -> std::optional<fs::path> {
             throw fs::filesystem_error("cannot read the executable's link", "/proc/self/exe",
                                        std::make_error_code(std::errc::no_such_file_or_directory));
         },
         scratch_cwd, FONT, "@" + SEPARATOR + "assets/NanumGothicCoding-Bold.ttf"},
        {"query throws a runtime error", []() -> std::optional<fs::path> { throw std::runtime_error("no"); },
         scratch_cwd, FONT, "@" + SEPARATOR + "assets/NanumGothicCoding-Bold.ttf"},
        {"query throws something that is no exception", []() -> std::optional<fs::path> { throw 42; }, "/", FONT,
         "^assets/NanumGothicCoding-Bold.ttf"},
        {"deeper relative path keeps its forward slashes", gives("/opt/dovrane"), scratch_cwd,
         "assets/fonts/extra/Other Font.ttf", "/opt/dovrane" + SEPARATOR + "assets/fonts/extra/Other Font.ttf"},
        {"deeper relative path under the working directory", no_package, scratch_cwd, "assets/fonts/x.ttf",
         "@" + SEPARATOR + "assets/fonts/x.ttf"},
    };
#ifdef _WIN32
    // Where the package was unpacked, as Windows names folders.
    const std::vector<Case> windows_cases{
        {"package directory on a drive", gives("C:\\Games\\Dovrane"), scratch_cwd, FONT,
         "C:\\Games\\Dovrane\\assets/NanumGothicCoding-Bold.ttf"},
        {"package directory ending in a backslash", gives("C:\\Games\\Dovrane\\"), scratch_cwd, FONT,
         "C:\\Games\\Dovrane\\assets/NanumGothicCoding-Bold.ttf"},
        {"package directory ending in a forward slash", gives("C:/Games/Dovrane/"), scratch_cwd, FONT,
         "C:/Games/Dovrane/assets/NanumGothicCoding-Bold.ttf"},
        {"package directory with a space and a non-ASCII letter on a drive",
         gives(fs::path(u8"D:\\Spiele f\u00FCr alle\\D\u00F8 vrane")), scratch_cwd, FONT,
         "D:\\Spiele f\xC3\xBCr alle\\D\xC3\xB8 vrane\\assets/NanumGothicCoding-Bold.ttf"},
    };
    cases.insert(cases.end(), windows_cases.begin(), windows_cases.end());
#endif  // _WIN32
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::current_path(c.working_directory.empty() ? scratch_ : c.working_directory);
        std::string expected = c.expected;
        if (expected.front() == '@') {
            expected.replace(0, 1, utf8_string(scratch_));
        } else if (expected.front() == '^') {
            expected.replace(0, 1, utf8_string(fs::current_path()));  // "/", or "C:\" on Windows
        }
        EXPECT_EQ(resource_path(c.relative, c.query), expected);
    }
}

TEST_F(AssetPath, TheWorkingDirectoryIsTakenInItsAbsoluteFormAndAskedAnewOnEachCall) {
    const fs::path first = scratch_ / "first";
    const fs::path second = scratch_ / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    fs::current_path(scratch_);
    fs::current_path("first");  // entered by a relative path
    EXPECT_EQ(resource_path(FONT, no_package), utf8_string(first) + SEPARATOR + FONT);
    fs::current_path("../second");
    EXPECT_EQ(resource_path(FONT, no_package), utf8_string(second) + SEPARATOR + FONT);
}

TEST_F(AssetPath, ThePackageDirectoryIsAskedOnEachCall) {
    int asked = 0;
    const PackageDirectoryQuery counting = [&asked] {
        ++asked;
        return std::optional<fs::path>("/opt/dovrane" + std::to_string(asked));
    };
    EXPECT_EQ(resource_path(FONT, counting), "/opt/dovrane1" + SEPARATOR + FONT);
    EXPECT_EQ(resource_path(FONT, counting), "/opt/dovrane2" + SEPARATOR + FONT);
}

// Only the package-directory query is guarded: a working directory that cannot be found out is
// a failure of its own, and a package directory means the working directory is never needed.
TEST_F(AssetPath, AVanishedWorkingDirectoryFailsUnlessThereIsAPackageDirectory) {
    const fs::path doomed = scratch_ / "doomed";
    fs::create_directories(doomed);
    fs::current_path(doomed);
#ifdef _WIN32
    // Windows refuses to delete a folder that a process works in, so there the working
    // directory cannot vanish and the case does not arise.
    std::error_code refused;
    EXPECT_FALSE(fs::remove(doomed, refused));
    EXPECT_TRUE(refused) << "the working directory was deleted";
    GTEST_SKIP() << "a working directory cannot vanish on Windows";
#endif  // _WIN32
    fs::remove(doomed);
    EXPECT_EQ(resource_path(FONT, gives("/usr/share/games/dovrane")),
              "/usr/share/games/dovrane/assets/NanumGothicCoding-Bold.ttf");
    EXPECT_THROW(resource_path(FONT, no_package), fs::filesystem_error);
    EXPECT_THROW(resource_path(FONT, []() -> std::optional<fs::path> { throw std::runtime_error("no"); }),
                 fs::filesystem_error);
}

TEST(PackageDirectory, TheDataFolderLiesAtAFixedPlaceBesideTheExecutable) {
    struct Case {
        const char* name;
        fs::path executable;
        fs::path expected;
    };
    const std::vector<Case> cases{
        {"installed", "/usr/games/dovrane", "/usr/share/games/dovrane"},
        {"unpacked under a space and a non-ASCII letter",
         "/tmp/my games/d\xC3\xB8vrane/dovrane-1.0.0-Linux/games/dovrane",
         "/tmp/my games/d\xC3\xB8vrane/dovrane-1.0.0-Linux/share/games/dovrane"},
        // What the kernel reports while an upgrade has replaced the running file.
        {"executable replaced while running", "/usr/games/dovrane (deleted)", "/usr/share/games/dovrane"},
        {"unpacked at the root", "/games/dovrane", "/share/games/dovrane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data_directory_of(c.executable, "../share/games/dovrane"), c.expected);
    }
}

// A development build must never report a package directory, whatever lies around its
// executable: not even the package's own layout with the font in it, set out here where a
// packaged build of this test program would look (tests/unit/test_package_layout.cpp checks that one).
TEST(PackageDirectory, ADevelopmentBuildHasNoneEvenBesideThePackageLayout) {
    const fs::path share = fs::canonical(DOVRANE_TEST_BINARY_DIR).parent_path() / "share";
    ASSERT_FALSE(fs::exists(share)) << share << " is in the way";
    struct Remover {
        fs::path folder;
        ~Remover() { fs::remove_all(folder); }
    } remover{share};
    const fs::path data = share / "games/dovrane";
    fs::create_directories((data / FONT).parent_path());
    fs::copy_file(fs::path(DOVRANE_SOURCE_DIR) / FONT, data / FONT);

    EXPECT_EQ(package_directory(), std::nullopt);
    EXPECT_EQ(resource_path(FONT), utf8_string(fs::current_path()) + SEPARATOR + FONT);
}

}  // namespace
