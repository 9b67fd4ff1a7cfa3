#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A stored file that cannot be read or understood may still hold what a
// repair could recover, so it is never overwritten: it moves beside itself
// as "<name>.damaged" ("<name>.damaged-2", ... when that name is taken) and
// the move is logged with what the file is and why it was set aside. Gives
// the new path, or nothing when the file could not be moved (it then stays
// where it was).
std::optional<std::filesystem::path> setDamagedFileAside(const std::filesystem::path& path, const std::string& what,
                                                         const std::string& why);

}  // namespace platform
