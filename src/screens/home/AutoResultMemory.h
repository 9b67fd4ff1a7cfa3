#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// The songs automatic listening has announced during its current run, so
// each is announced once. Answers arrive on the recogniser's queue and the
// list is emptied on the main thread: the duplicate test and the append are
// one step under the lock.
class AutoResultMemory {
public:
    // Remembers the song and answers true, unless a song with the same
    // md5sum is already remembered.
    bool accept(const nlohmann::json& song, const std::string& md5sum);
    void clear();
    std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, nlohmann::json>> results_;
};
