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
// The file is opened without blocking, so a FIFO or a device in its place
// cannot stop the reader: anything but a regular file is not read.
struct BoundedRead {
    std::optional<std::string> bytes;  // nullopt: missing, unreadable, too large or not a regular file
    bool tooLarge = false;
    bool notRegular = false;  // a FIFO, a device or a folder (or a link to one) where a stored file was
    bool missing = false;
    // Why a file that is there was not read ("larger than N bytes", ...).
    std::string why(std::size_t maxBytes) const;
};
BoundedRead readFileUpTo(const std::filesystem::path& path, std::size_t maxBytes);
// A file this program stored, read back as the outside input it may have
// become: never blocking, only a regular file within the bound the
// program's own writes respect. A link the user made to a regular file is
// followed (people keep dotfiles elsewhere); what a name leads to that is
// no regular file (a FIFO, a device, a folder) is not opened. With
// ownerOnly, the file is made owner-only (through the open file) before it
// is read, for a file of secrets someone loosened.
BoundedRead readStoredFile(const std::filesystem::path& path, std::size_t maxBytes, bool ownerOnly = false);
// Writes to a temporary file beside path, flushes it, then renames it over
// path, so a crash never leaves a half-written file. false on failure, with
// errno saying why (a full disk, a read-only or missing directory). When path
// is a link to a regular file, the same is done at the link's target (the
// temporary file beside it), and the link stays.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The same, but the file ends owner-only whatever mode it had: for secrets,
// never readable by others, not even while being written.
bool writePrivateFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
