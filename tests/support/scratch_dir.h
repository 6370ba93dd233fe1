// A fresh directory for one test, on POSIX and on Windows alike, and the
// few file chores the tests do in it.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

// Made under the system's temporary directory, removed with all it holds.
class ScratchDir {
public:
    ScratchDir()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        if (ec)
            return;
        static unsigned counter = 0;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path dir =
                base / ("tallix_test_" + std::to_string(stamp) + "_" + std::to_string(counter++));
            if (fs::create_directory(dir, ec)) {
                m_path = dir.string();
                return;
            }
        }
    }
    ~ScratchDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::string &path() const { return m_path; }
    // The path of name inside the directory, with the system's separator.
    std::string file(const std::string &name) const { return (std::filesystem::path(m_path) / name).string(); }
    // Names in the directory.
    std::set<std::string> names() const
    {
        std::set<std::string> result;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(m_path, ec))
            result.insert(entry.path().filename().string());
        return result;
    }

private:
    std::string m_path;
};

inline bool writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// The whole file, or "<missing>" when it cannot be read.
inline std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
