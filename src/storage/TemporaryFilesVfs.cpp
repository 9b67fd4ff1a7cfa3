#include "storage/TemporaryFilesVfs.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include <sqlite3.h>

namespace {

struct FolderVfs {
    sqlite3_vfs vfs{};
    sqlite3_vfs* base = nullptr;
    std::string name;
    std::string folder;
};

// SQLite asks for a temporary file by giving no name; the default VFS would
// then pick its own folder. A name inside ours is given instead, with the
// flags SQLite set for the temporary file, so it is still removed at once
// (it lives on, nameless, while open) and never outlives the connection.
int openInFolder(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* self = static_cast<FolderVfs*>(vfs->pAppData);
    if (name) return self->base->xOpen(self->base, name, file, flags, outFlags);
    unsigned char random[8];
    sqlite3_randomness(sizeof random, random);
    char suffix[2 * sizeof random + 1];
    for (std::size_t i = 0; i < sizeof random; ++i) std::snprintf(suffix + 2 * i, 3, "%02x", random[i]);
    std::string path = self->folder + "/.velmo-sqlite-" + suffix;
    // SQLite reads parameters after a file name's end: the name ends with two zeros.
    path.push_back('\0');
    path.push_back('\0');
    return self->base->xOpen(self->base, path.c_str(), file, flags | SQLITE_OPEN_DELETEONCLOSE, outFlags);
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<FolderVfs>> byFolder;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

std::string TemporaryFilesVfs::forFolder(const std::filesystem::path& folder) {
    const std::string key = folder.string();
    auto& reg = registry();
    std::lock_guard guard(reg.mutex);
    if (auto found = reg.byFolder.find(key); found != reg.byFolder.end()) return found->second->name;
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (!base) return "";
    auto made = std::make_unique<FolderVfs>();
    made->base = base;
    made->folder = key;
    made->name = "velmo-temporary-in:" + key;
    made->vfs = *base;
    made->vfs.pNext = nullptr;
    made->vfs.zName = made->name.c_str();
    made->vfs.pAppData = made.get();
    made->vfs.xOpen = openInFolder;
    if (sqlite3_vfs_register(&made->vfs, /*makeDflt=*/0) != SQLITE_OK) return "";
    const std::string name = made->name;
    reg.byFolder.emplace(key, std::move(made));
    return name;
}
