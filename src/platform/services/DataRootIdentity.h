#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Who a data root is, whatever path reaches it: a random id made the first
// time it is asked for and kept in a file inside the root, so it moves with
// the root (a mv, a rename, a link or a second mount to it) and keys what is
// kept for the root outside it, such as its sign-in in the desktop keyring.
// A copy of the root carries the same file; whoever finds its id still held
// by another root elsewhere (the keyring's items name the path) renews it.
//
// The file is outside input when read back: at most kMaxFileBytes, a regular
// file (a link to one is followed), opened without blocking, holding one id
// (whitespace around it, as an editor leaves, is ignored). Anything else (a
// longer file, a FIFO, a folder, text that is no id) is set aside by its name
// and a new id takes its place; when it cannot be set aside, or the new id
// cannot be written (a read-only root), the root has no identity this time
// and nothing is overwritten.
class DataRootIdentity {
public:
    // An id as written (36 characters and a newline), with room for whatever
    // whitespace a hand edit adds around it.
    static constexpr std::size_t kMaxFileBytes = 256;

    struct Identity {
        std::string id;
        bool made = false;  // true when this call made it: the root had none that could be read
    };

    static std::optional<Identity> of(const std::filesystem::path& root);
    // The id kept in a root's file, read only: nothing is made or set aside.
    static std::optional<std::string> read(const std::filesystem::path& root);
    // A new id in place of the one kept (a copy of a root becoming its own).
    static std::optional<Identity> renew(const std::filesystem::path& root);

    // <root>/Library/Keychain/root-id
    static std::filesystem::path filePath(const std::filesystem::path& root);
};

}  // namespace platform
