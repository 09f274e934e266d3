// What the package checks share (packages.hpp).
#include "packages.hpp"

#include <cstdlib>

namespace e2e {

// Finds the package files through environment variables, tells the tarball's processor from its
// file name, and runs commands whose results the checks then search. Both tarball_architecture()
// and unpack_tarball() look the tarball up afresh, so its variable has to stay set between them.
// An unset or empty variable, an unknown file name or a failed tar throws HarnessError, while a
// text missing from a result is only recorded as a test failure.
fs::path package_from(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') {
        throw HarnessError(std::string(variable) +
                           " is not set: run these checks through scripts/check.d/50-packages.sh");
    }
    // A relative value is resolved against the current folder here, so the path still holds for a
    // program started in another one.
    const fs::path file = fs::absolute(value);
    if (!fs::is_regular_file(file)) {
        throw HarnessError(std::string(variable) + " names no file: " + file.string());
    }
    return file;
}

TarballArchitecture tarball_architecture() {
    const std::vector<TarballArchitecture> known{
        {"x86_64", "x86_64-linux-gnu", "ld-linux-x86-64.so.2", "a 64-bit PC: an x86_64 processor (Intel or AMD)"},
        {"aarch64", "aarch64-linux-gnu", "ld-linux-aarch64.so.1",
         "64-bit ARM: an aarch64 processor (ARMv8 or newer) on 64-bit Linux"},
        {"armhf", "arm-linux-gnueabihf", "ld-linux-armhf.so.3",
         "32-bit ARM with hardware floating point (armhf): ARMv7 or newer"},
    };
    const std::string file = package_from("DOVRANE_PACKAGE_TARBALL").filename().string();
    for (const TarballArchitecture& architecture : known) {
        // Only the end of the name counts, whatever the version:
        // "dovrane-1.0.0-linux-armhf.tar.gz" picks the third entry.
        if (file.ends_with("-linux-" + architecture.name + ".tar.gz")) {
            return architecture;
        }
    }
    throw HarnessError("the tarball's name gives no processor these checks know: " + file);
}

RunResult run_command(const std::vector<std::string>& command, milliseconds timeout) {
    // `command` must not be empty: its first element is the program, the rest its arguments.
    return run(LaunchOptions{command.front(), {command.begin() + 1, command.end()}, {}, {}}, timeout);
}

std::string describe(const RunResult& result) {
    return result.status.describe() + "\nstandard output:\n" + result.output + "\nstandard error:\n" + result.error;
}

void expect_contains(const std::string& text, const std::vector<std::string>& parts, const std::string& what) {
    for (const std::string& part : parts) {
        EXPECT_NE(text.find(part), std::string::npos) << what << " lacks \"" << part << "\"";
    }
}

std::string desktop_value(const std::string& entry, const std::string& key) {
    for (const std::string& line : lines_of(entry)) {
        // With the "=" included, "Name" does not match "Name[de]="; the first matching line wins.
        if (line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

fs::path PackageChecks::unpack_tarball(const fs::path& into) {
    fs::create_directories(into);
    const RunResult unpacked =
        run_command({"tar", "-xzf", package_from("DOVRANE_PACKAGE_TARBALL").string(), "-C", into.string()});
    if (!unpacked.status.success()) {
        throw HarnessError("cannot unpack the tarball: " + describe(unpacked));
    }
    std::vector<fs::path> top;
    for (const fs::directory_entry& entry : fs::directory_iterator(into)) {
        top.push_back(entry.path());
    }
    // Anything already in `into` is counted too, so it has to start out empty or absent.
    if (top.size() != 1 || !fs::is_directory(top.front())) {
        throw HarnessError("the tarball does not unpack into exactly one folder");
    }
    return top.front();
}

}  // namespace e2e
