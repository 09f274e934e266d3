// Resolution of data-file paths against the package or working directory.
#include "game/asset_path.hpp"

namespace fs = std::filesystem;

std::optional<fs::path> package_directory() { return std::nullopt; }

std::string resource_path(const std::string& relative_path) {
    return resource_path(relative_path, package_directory);
}

std::string resource_path(const std::string& relative_path, const PackageDirectoryQuery& package_directory) {
    std::optional<fs::path> base;
    try {
        base = package_directory();
    } catch (...) {
        // Not knowing the package directory only means we are not running from the package.
        base.reset();
    }
    if (!base || base->empty()) {
        base = fs::current_path();
    }
    return (*base / relative_path).string();
}
