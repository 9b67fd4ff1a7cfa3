#pragma once

#include <sys/types.h>

#include <filesystem>

namespace platform {

// Letters, history and favourites are private: the data root the program
// makes, and every folder and file it makes in it, are its user's alone
// (0700 / 0600), as a browser's profile is.
class DataRootPrivacy {
public:
    // From now on the process makes folders 0700 and files 0600, whoever
    // makes them (SQLite and its -journal and -wal files, the defaults, the
    // caches, downloads, recordings). Called first thing in main, before any
    // thread exists; the user's own mask is kept for the programs it starts.
    static void makeNewFilesPrivate();
    // The mask the user started the program with (the process's own until
    // makeNewFilesPrivate ran).
    static mode_t userMask();

    // Tightens what an earlier version stored open to others, at start: the
    // root loses group's and others' bits unless the user chose it himself
    // (an existing folder given by --home or $ZORVEK_HOME keeps its own
    // mode), and so do the program's folders and files in it (Documents,
    // Library, tmp), whatever the root. Links are never followed, and only
    // what this user owns is changed.
    static void tighten(const std::filesystem::path& root, bool rootChosenByUser);
};

}  // namespace platform
