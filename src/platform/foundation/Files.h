#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> readFile(const std::filesystem::path& path);
// Writes to a temporary file beside path, flushes it, then renames it over
// path, so a crash never leaves a half-written file. false on failure, with
// errno saying why (a full disk, a read-only or missing directory).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The same, but the file ends owner-only whatever mode it had: for secrets,
// never readable by others, not even while being written.
bool writePrivateFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
