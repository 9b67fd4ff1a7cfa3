#include "storage/FavoriteChangeLog.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct Log {
    std::mutex mutex;
    std::uint64_t last = 0;
    // (user, song) -> the number of its latest change. Grows by the songs
    // a user changes during one run of the program.
    std::map<std::pair<std::string, std::string>, std::uint64_t> changes;
};

Log& log() {
    static Log instance;
    return instance;
}

}  // namespace

std::uint64_t FavoriteChangeLog::mark() {
    auto& l = log();
    std::lock_guard guard(l.mutex);
    return l.last;
}

void FavoriteChangeLog::noteChange(const std::string& userID, const std::string& md5sum) {
    auto& l = log();
    std::lock_guard guard(l.mutex);
    l.changes[{userID, md5sum}] = ++l.last;
}

bool FavoriteChangeLog::changedSince(const std::string& userID, const std::string& md5sum, std::uint64_t mark) {
    auto& l = log();
    std::lock_guard guard(l.mutex);
    auto found = l.changes.find({userID, md5sum});
    return found != l.changes.end() && found->second > mark;
}
