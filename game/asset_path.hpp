// Where the game's data files are: under the package directory when the game runs from its
// package, under the working directory otherwise.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The status line's font, under the base directory.
inline constexpr const char* FONT_FILE = "assets/NanumGothicCoding-Bold.ttf";

using PackageDirectoryQuery = std::function<std::optional<std::filesystem::path>()>;

// The full path of `relative_path` (forward slashes) under the base directory, in UTF-8 as SDL
// takes paths.
std::string resource_path(const std::string& relative_path);

// The same with the package-directory query given: no directory, or any failure to get one,
// means the absolute working directory.
std::string resource_path(const std::string& relative_path, const PackageDirectoryQuery& package_directory);

// The package directory of this build: none for a development build; for the packaged build,
// its data folder found from where its executable lies. Throws when that cannot be found out.
std::optional<std::filesystem::path> package_directory();

// The data folder of a packaged executable: `data_from_executable` is relative to the folder
// the executable lies in, as the package lays them out.
std::filesystem::path data_directory_of(const std::filesystem::path& executable,
                                        const std::filesystem::path& data_from_executable);
