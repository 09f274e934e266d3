// Where this build's game and its source tree are, and working folders with a copy of the
// game's assets to start it from.
#include "harness.hpp"

#include "game/asset_path.hpp"

namespace e2e {

namespace fs = std::filesystem;

fs::path game_binary() { return DOVRANE_E2E_GAME_BINARY; }
fs::path source_directory() { return DOVRANE_E2E_SOURCE_DIR; }

WorkingFolderWithAssets::WorkingFolderWithAssets() : path_(temp_.path()) {
    fs::copy(source_directory() / "assets", path_ / "assets", fs::copy_options::recursive);
}

WorkingFolderWithAssets::WorkingFolderWithAssets(const fs::path& parent, const std::string& name)
    : path_(parent / name) {
    fs::create_directories(path_);
    fs::copy(source_directory() / "assets", path_ / "assets", fs::copy_options::recursive);
}

fs::path WorkingFolderWithAssets::font() const { return path_ / FONT_FILE; }

void WorkingFolderWithAssets::swap_font_for(const fs::path& replacement) const {
    const fs::path staged = font().string() + ".new";
    fs::copy_file(replacement, staged, fs::copy_options::overwrite_existing);
    fs::rename(staged, font());
}

}  // namespace e2e
