#pragma once

#include <filesystem>
#include <mutex>

namespace platform {

// The program's directories under one data root: --home DIR or $ZORVEK_HOME,
// else the XDG data directory ($XDG_DATA_HOME or ~/.local/share, + "/zorvek").
// Each directory is created on first use.
class Directories {
public:
    static Directories& standard();

    void setRoot(const std::filesystem::path& root);
    std::filesystem::path root() const;
    std::filesystem::path documents() const;  // <root>/Documents
    std::filesystem::path caches() const;     // <root>/Library/Caches
    std::filesystem::path preferences() const;  // <root>/Library/Preferences
    std::filesystem::path temporary() const;  // <root>/tmp

private:
    Directories();
    std::filesystem::path ensure(const std::filesystem::path& p) const;
    mutable std::mutex mutex_;
    std::filesystem::path root_;
};

}  // namespace platform
