// The game's calls into the operating system, on whichever system the tests run (Linux, or
// Windows under Wine): opening a data file as a regular file only, by a UTF-8 path, and the
// path of the running program.
#include "game/system.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/asset_path.hpp"
#include "support.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif  // !_WIN32

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override { scratch_ = test::make_scratch_folder("dovrane-system"); }
    void TearDown() override { fs::remove_all(scratch_); }

    // Writes `text` to `name` in the scratch folder and returns its path in UTF-8.
    std::string write(const fs::path& name, const std::string& text) const {
        std::ofstream(scratch_ / name, std::ios::binary) << text;
        return utf8_string(scratch_ / name);
    }

    static std::string read_all(std::FILE* file) {
        std::string text;
        char buffer[64];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, count);
        }
        return text;
    }

    fs::path scratch_;
};

TEST_F(RegularFile, OpensForReadingByAUtf8PathEvenWithSpacesAndLettersOutsideAscii) {
    // Bytes a text-mode read would change: a CR LF pair and a ^Z.
    const std::string content("font\r\n\x1a bytes", 13);
    for (const fs::path& name : {fs::path("plain.ttf"), fs::path(u8"D\u00F8 vrane \u00E9t\u00E9.ttf")}) {
        SCOPED_TRACE(utf8_string(name));
        std::string reason;
        const FilePtr file(open_regular_file(write(name, content), reason));
        ASSERT_NE(file, nullptr) << reason;
        EXPECT_EQ(read_all(file.get()), content) << "read in binary mode, whole";
    }
}

TEST_F(RegularFile, RefusesWhatIsMissingOrNoFileAndSaysWhy) {
    fs::create_directories(scratch_ / "a folder.ttf");
    for (const char* name : {"missing.ttf", "a folder.ttf"}) {
        SCOPED_TRACE(name);
        std::string reason;
        EXPECT_EQ(open_regular_file(utf8_string(scratch_ / name), reason), nullptr);
        EXPECT_FALSE(reason.empty());
    }
}

// A device behind the name, such as the null device, is no font file however it reads.
TEST_F(RegularFile, RefusesADevice) {
#ifdef _WIN32
    const std::string device = "NUL";
#else   // !_WIN32
    const std::string device = "/dev/null";
#endif  // _WIN32
    std::string reason;
    EXPECT_EQ(open_regular_file(device, reason), nullptr);
    EXPECT_EQ(reason, "not a regular file");
}

#ifndef _WIN32
// Opening a named pipe for reading would wait for a writer for ever.
TEST_F(RegularFile, RefusesANamedPipeWithoutWaitingForAWriter) {
    const fs::path pipe = scratch_ / "pipe.ttf";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string reason;
    EXPECT_EQ(open_regular_file(pipe.string(), reason), nullptr);
    EXPECT_EQ(reason, "not a regular file");
}
#endif  // !_WIN32

// The font is opened on every frame, and a player may swap it while the game runs: the open
// file must not stand in the way of deleting or replacing it, on Windows too.
TEST_F(RegularFile, AnOpenFileCanBeDeletedAndReplacedMeanwhile) {
    const std::string path = write("font.ttf", "old");
    std::string reason;
    const FilePtr file(open_regular_file(path, reason));
    ASSERT_NE(file, nullptr) << reason;
    std::error_code error;
    fs::rename(scratch_ / "font.ttf", scratch_ / "old font.ttf", error);
    EXPECT_FALSE(error) << "renaming the open file: " << error.message();
    write("font.ttf", "new");
    fs::remove(scratch_ / "old font.ttf", error);
    EXPECT_FALSE(error) << "deleting the open file: " << error.message();
    EXPECT_EQ(read_all(file.get()), "old");
}

TEST(RunningExecutable, IsThisTestProgramsOwnFile) {
    const fs::path executable = running_executable();
    EXPECT_TRUE(executable.is_absolute()) << executable;
    EXPECT_TRUE(fs::is_regular_file(executable)) << executable;
    EXPECT_EQ(executable.stem(), "unit_tests");
}

}  // namespace
