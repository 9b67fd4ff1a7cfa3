#include "platform/services/DataRootIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/Files.h"

namespace platform {

namespace {

constexpr char kWhat[] = "data root identity";

// The 8-4-4-4-12 hexadecimal form the id is made in; any case.
bool isId(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

enum class Found { id, missing, damaged, unreadable };

Found readId(const std::filesystem::path& path, std::string& id, std::string& why) {
    auto read = readStoredFile(path, DataRootIdentity::kMaxFileBytes);
    if (read.missing) return Found::missing;
    if (!read.bytes) {
        why = read.why(DataRootIdentity::kMaxFileBytes);
        // Too long or no regular file: never ours, so it goes aside; a file
        // we may not read now (permissions) is left for the user.
        return read.tooLarge || read.notRegular ? Found::damaged : Found::unreadable;
    }
    id = trimmed(*read.bytes);
    if (isId(id)) return Found::id;
    why = "not an identity";
    return Found::damaged;
}

// The first of two programs that make an id for the same root at once wins:
// the new id is written whole under a name of its own, then linked to the
// file's name, which fails when the other program's is already there.
std::optional<std::string> makeId(const std::filesystem::path& path) {
    const std::string id = makeUUID();
    // The folder the credential file shares: owner-only, as that file makes it.
    std::error_code ec;
    if (std::filesystem::create_directories(path.parent_path(), ec)) ::chmod(path.parent_path().c_str(), S_IRWXU);
    std::filesystem::path written = path;
    written += ".new-" + id;
    if (!writeFileAtomically(written, id + "\n")) {
        std::fprintf(stderr, "%s %s: not written\n", kWhat, path.c_str());
        return std::nullopt;
    }
    bool linked = ::link(written.c_str(), path.c_str()) == 0;
    std::string theirs, why;
    if (!linked) {
        const Found found = readId(path, theirs, why);
        // What stood in the way was no id (a link that leads nowhere): it goes aside once.
        if (found == Found::missing || found == Found::damaged) {
            linked = setDamagedFileAside(path, kWhat, found == Found::missing ? "leads nowhere" : why) &&
                     ::link(written.c_str(), path.c_str()) == 0;
            if (!linked) readId(path, theirs, why);
        }
    }
    ::unlink(written.c_str());
    if (linked) return id;
    if (isId(theirs)) return theirs;
    return std::nullopt;
}

}  // namespace

std::filesystem::path DataRootIdentity::filePath(const std::filesystem::path& root) {
    return root / "Library" / "Keychain" / "root-id";
}

std::optional<std::string> DataRootIdentity::read(const std::filesystem::path& root) {
    std::string id, why;
    if (readId(filePath(root), id, why) != Found::id) return std::nullopt;
    return id;
}

std::optional<DataRootIdentity::Identity> DataRootIdentity::renew(const std::filesystem::path& root) {
    const std::string id = makeUUID();
    if (!writeFileAtomically(filePath(root), id + "\n")) {
        std::fprintf(stderr, "%s %s: not renewed\n", kWhat, filePath(root).c_str());
        return std::nullopt;
    }
    return Identity{id, true};
}

std::optional<DataRootIdentity::Identity> DataRootIdentity::of(const std::filesystem::path& root) {
    const auto path = filePath(root);
    std::string id, why;
    switch (readId(path, id, why)) {
        case Found::id:
            return Identity{id, false};
        case Found::unreadable:
            std::fprintf(stderr, "%s %s: %s\n", kWhat, path.c_str(), why.c_str());
            return std::nullopt;
        case Found::damaged:
            if (!setDamagedFileAside(path, kWhat, why)) return std::nullopt;
            break;
        case Found::missing:
            break;
    }
    auto made = makeId(path);
    if (!made) return std::nullopt;
    return Identity{*made, true};
}

}  // namespace platform
