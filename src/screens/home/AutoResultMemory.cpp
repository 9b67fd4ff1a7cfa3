/*
 * Each method holds mutex_ for its whole body. accept scans the whole list on every call, so its
 * cost grows with the number of songs remembered in the run.
 */
#include "screens/home/AutoResultMemory.h"

bool AutoResultMemory::accept(const nlohmann::json& song, const std::string& md5sum) {
    std::lock_guard guard(mutex_);
    for (const auto& [known, _] : results_)
        if (known == md5sum) return false;
    results_.emplace_back(md5sum, song);
    return true;
}

void AutoResultMemory::clear() {
    std::lock_guard guard(mutex_);
    results_.clear();
}

std::size_t AutoResultMemory::count() const {
    std::lock_guard guard(mutex_);
    return results_.size();
}
