#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> readFile(const std::filesystem::path& path);
// A file read back is outside input like any other: one larger than
// maxBytes (by its size, or by what it gives while read, for a file that
// grows) is not read, and says so, so the caller can keep it aside instead of
// taking it for a missing file.
struct BoundedRead {
    std::optional<std::string> bytes;  // nullopt: missing, unreadable or too large
    bool tooLarge = false;
};
BoundedRead readFileUpTo(const std::filesystem::path& path, std::size_t maxBytes);
// Writes to a temporary file beside path, flushes it, then renames it over
// path, so a crash never leaves a half-written file. false on failure, with
// errno saying why (a full disk, a read-only or missing directory).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The same, but the file ends owner-only whatever mode it had: for secrets,
// never readable by others, not even while being written.
bool writePrivateFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
