// Resolution of data-file paths against the package or working directory.
#include "game/asset_path.hpp"

#include "game/system.hpp"

namespace fs = std::filesystem;

#if defined(DOVRANE_PACKAGED) && !defined(DOVRANE_DATA_FROM_EXECUTABLE)
#error "a packaged build needs DOVRANE_DATA_FROM_EXECUTABLE, the data folder relative to the executable's folder"
#endif  // defined(DOVRANE_PACKAGED) && !defined(DOVRANE_DATA_FROM_EXECUTABLE)

fs::path data_directory_of(const fs::path& executable, const fs::path& data_from_executable) {
    // The system names a running executable by its real path, so stepping out of its folder
    // lexically is safe and keeps the result readable in error reports.
    return (executable.parent_path() / data_from_executable).lexically_normal();
}

std::optional<fs::path> package_directory() {
#ifdef DOVRANE_PACKAGED
    // Only a build made for the package ever looks here, so no folder that happens to lie near
    // a development build can make it look packaged. The package is relocatable: its data
    // lies at a fixed place relative to the executable, wherever the whole was unpacked.
    return data_directory_of(running_executable(), DOVRANE_DATA_FROM_EXECUTABLE);
#else   // !DOVRANE_PACKAGED
    return std::nullopt;
#endif  // DOVRANE_PACKAGED
}

std::string resource_path(const std::string& relative_path) { return resource_path(relative_path, package_directory); }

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
    return utf8_string(*base / relative_path);
}
