/*
 * Moves a broken file to the first free ".damaged" name beside it and logs the outcome to stderr,
 * whether the move worked or not.
 */
#include "platform/foundation/DamagedFile.h"

#include <cstdio>
#include <system_error>

namespace platform {

std::optional<std::filesystem::path> setDamagedFileAside(const std::filesystem::path& path, const std::string& what,
                                                         const std::string& why) {
    std::error_code ec;
    std::filesystem::path aside = path;
    aside += ".damaged";
    // symlink_status keeps a dangling link from looking like a free name. The search stops after
    // the thousandth name and tries the last one.
    for (int n = 2; std::filesystem::symlink_status(aside, ec).type() != std::filesystem::file_type::not_found; ++n) {
        if (n > 1000) break;
        aside = path;
        aside += ".damaged-" + std::to_string(n);
    }
    std::filesystem::rename(path, aside, ec);
    // On failure the file stays in place, and the caller learns of it through nullopt.
    if (ec) {
        std::fprintf(stderr, "%s %s: %s; it could not be set aside (%s)\n", what.c_str(),
                     path.c_str(), why.c_str(), ec.message().c_str());
        return std::nullopt;
    }
    std::fprintf(stderr, "%s %s: %s; kept aside as %s\n", what.c_str(), path.c_str(), why.c_str(), aside.c_str());
    return aside;
}

}  // namespace platform
