#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Stored rows and engine answers name files by paths that may come from an
// older install or a broken file. Only their last component is trusted, and
// only when it names a file: "", "." and ".." would point at the folder or
// above it.

// The file inside dir named by the last path component of name; nullopt when
// that component denotes no file.
std::optional<std::filesystem::path> fileInside(const std::filesystem::path& dir, const std::string& name);

// The same inside the documents directory.
std::optional<std::filesystem::path> documentsFile(const std::string& name);
