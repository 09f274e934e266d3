// The game's calls into the operating system, on whichever system the tests run (Linux, or
// Windows under Wine): mapping a data file into memory, a regular file only, by a UTF-8 path, and
// the path of the running program.
#include "game/system.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/asset_path.hpp"
#include "tests/support.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif  // !_WIN32

namespace fs = std::filesystem;

namespace {

// A file mapped for one test, released when the test is done with it.
struct Mapped {
    FileMapping mapping;
    std::string reason;  // before `mapped`, whose start sets it
    bool mapped = false;

    explicit Mapped(const std::string& path) : mapped(map_regular_file(path, mapping, reason)) {}
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    ~Mapped() {
        if (mapped) unmap_file(mapping);
    }
    std::string bytes() const { return std::string(reinterpret_cast<const char*>(mapping.bytes), mapping.size); }
};

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override { scratch_ = test::make_scratch_folder("dovrane-system"); }
    void TearDown() override { fs::remove_all(scratch_); }

    // Writes `text` to `name` in the scratch folder and returns its path in UTF-8.
    std::string write(const fs::path& name, const std::string& text) const {
        std::ofstream(scratch_ / name, std::ios::binary) << text;
        return utf8_string(scratch_ / name);
    }

    fs::path scratch_;
};

TEST_F(RegularFile, MapsItsBytesByAUtf8PathEvenWithSpacesAndLettersOutsideAscii) {
    // Bytes a text-mode read would change: a CR LF pair and a ^Z.
    const std::string content("font\r\n\x1a bytes", 13);
    for (const fs::path& name : {fs::path("plain.ttf"), fs::path(u8"D\u00F8 vrane \u00E9t\u00E9.ttf")}) {
        SCOPED_TRACE(utf8_string(name));
        const Mapped file(write(name, content));
        ASSERT_TRUE(file.mapped) << file.reason;
        EXPECT_EQ(file.bytes(), content) << "all of it, each byte as it is";
    }
}

// An empty file is a file of no bytes, for the font's reader to refuse in its own words.
TEST_F(RegularFile, MapsAnEmptyFileAsNoBytes) {
    const Mapped file(write("empty.ttf", ""));
    ASSERT_TRUE(file.mapped) << file.reason;
    EXPECT_EQ(file.mapping.size, 0u);
}

TEST_F(RegularFile, RefusesWhatIsMissingOrNoFileAndSaysWhy) {
    fs::create_directories(scratch_ / "a folder.ttf");
    for (const char* name : {"missing.ttf", "a folder.ttf"}) {
        SCOPED_TRACE(name);
        const Mapped file(utf8_string(scratch_ / name));
        EXPECT_FALSE(file.mapped);
        EXPECT_FALSE(file.reason.empty());
    }
}

// A device behind the name, such as the null device, is no font file however it reads.
TEST_F(RegularFile, RefusesADevice) {
#ifdef _WIN32
    const std::string device = "NUL";
#else   // !_WIN32
    const std::string device = "/dev/null";
#endif  // _WIN32
    const Mapped file(device);
    EXPECT_FALSE(file.mapped);
    EXPECT_EQ(file.reason, "not a regular file");
}

#ifndef _WIN32
// Opening a named pipe for reading would wait for a writer for ever.
TEST_F(RegularFile, RefusesANamedPipeWithoutWaitingForAWriter) {
    const fs::path pipe = scratch_ / "pipe.ttf";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const Mapped file(pipe.string());
    EXPECT_FALSE(file.mapped);
    EXPECT_EQ(file.reason, "not a regular file");
}
#endif  // !_WIN32

// The font is mapped on every frame, and a player may swap it while the game runs: the mapped
// file must not stand in the way of deleting or replacing it, on Windows too, and keeps the bytes
// it mapped.
TEST_F(RegularFile, AMappedFileCanBeDeletedAndReplacedMeanwhile) {
    const std::string path = write("font.ttf", "old");
    const Mapped file(path);
    ASSERT_TRUE(file.mapped) << file.reason;
    std::error_code error;
    fs::rename(scratch_ / "font.ttf", scratch_ / "old font.ttf", error);
    EXPECT_FALSE(error) << "renaming the mapped file: " << error.message();
    write("font.ttf", "new");
    fs::remove(scratch_ / "old font.ttf", error);
    EXPECT_FALSE(error) << "deleting the mapped file: " << error.message();
    EXPECT_EQ(file.bytes(), "old");
}

TEST(RunningExecutable, IsThisTestProgramsOwnFile) {
    const fs::path executable = running_executable();
    EXPECT_TRUE(executable.is_absolute()) << executable;
    EXPECT_TRUE(fs::is_regular_file(executable)) << executable;
    EXPECT_EQ(executable.stem(), "unit_tests");
}

}  // namespace
