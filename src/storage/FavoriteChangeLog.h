#pragma once

#include <cstdint>
#include <string>

// Which liked songs a user changed here (liked, unliked, or a change the
// service confirmed), and in what order. A list answer is the service's
// state when the list was asked for; a song changed after that is newer
// here than in the answer, and the answer must not undo the change (an unlike
// confirmed and deleted, then brought back by an answer sent before it).
//
// A request takes mark() when it is sent; when its answer lands,
// changedSince() says which of its songs it is too old to speak for.
// Kept in memory: a request never outlives the process. Any thread.
class FavoriteChangeLog {
public:
    FavoriteChangeLog() = delete;

    static std::uint64_t mark();
    static void noteChange(const std::string& userID, const std::string& md5sum);
    static bool changedSince(const std::string& userID, const std::string& md5sum, std::uint64_t mark);
};
