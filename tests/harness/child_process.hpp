// What the end-to-end harness, the benchmarks and the package checks hand to a program they
// start: its environment, changed from their own, and argument vectors for exec; and reading
// back whole the files it wrote. Header-only and free of Xlib and of the test framework, so the
// benchmarks share it without the test build.
#pragma once

#include <unistd.h>  // environ (g++ always builds with _GNU_SOURCE)

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace child_process {

// Changes to the inherited environment: a value sets the variable, std::nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// This process's environment with `changes` applied, as "NAME=value" strings.
inline std::vector<std::string> environment_with(const EnvironmentChanges& changes) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) {
            merged[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : merged) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The null-terminated pointer array exec takes; valid while `strings` lives unchanged.
inline std::vector<char*> exec_pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The whole content of `file`, byte for byte; empty when it cannot be read.
inline std::string read_whole_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace child_process
