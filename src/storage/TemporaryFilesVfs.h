#pragma once

#include <filesystem>
#include <string>

// SQLite makes temporary files (large sorts, temporary tables, statement
// journals) in the system's temporary folder, chosen by a setting of the
// whole process. A database file can make a statement sort without end, so
// its temporary files must stay where the program's own bounds hold: a
// connection opened through the VFS named here makes them in the given
// folder instead, and nowhere else. Everything else is SQLite's own VFS.
namespace TemporaryFilesVfs {

// The name of a VFS that makes temporary files in folder, registered with
// SQLite on first use (and kept for the process); empty when SQLite has no
// default VFS to build on.
std::string forFolder(const std::filesystem::path& folder);

}  // namespace TemporaryFilesVfs
