#include "tallix/core/store_temp_dir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "stowix2/local_db.h"

namespace fs = std::filesystem;

namespace {

// What the engine's temporary files are called as it makes them.
const char kEnginePrefix[] = "etilqs_";

// Past this a file of the engine's still named is a dead process's.
const std::chrono::seconds kStaleAfter(60);

void removeStale(const fs::path &dir)
{
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code fileEc;
        if (name.rfind(kEnginePrefix, 0) != 0 || !it->is_regular_file(fileEc))
            continue;
        const auto written = fs::last_write_time(it->path(), fileEc);
        if (!fileEc && now - written > kStaleAfter)
            fs::remove(it->path(), fileEc);
    }
}

} // namespace

std::string CdrStoreTempDir()
{
#ifdef _WIN32
    return std::string();
#else
    fs::path base;
    const char *cache = std::getenv("XDG_CACHE_HOME");
    const char *home = std::getenv("HOME");
    // A relative XDG_CACHE_HOME is to be ignored, as the base directory
    // rules say.
    if (cache && fs::path(cache).is_absolute())
        base = cache;
    else if (home && *home)
        base = fs::path(home) / ".cache";
    else
        return std::string();
    const fs::path dir = base / "tallix";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec))
        return std::string();
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    return ec ? std::string() : dir.string();
#endif
}

bool CdrUseStoreTempDir(const std::string &dir)
{
    if (!dir.empty())
        removeStale(dir);
    return Clocal_db::setTemporaryDirectory(dir.c_str());
}
