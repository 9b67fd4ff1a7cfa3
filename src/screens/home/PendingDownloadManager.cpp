/*
 * Keeps queued songs in a map keyed by md5sum and tells weakly held listeners after each state
 * change. start, reDownload and resume only set an item's state to waiting and then call
 * changed(), which passes no error.
 */
#include "screens/home/PendingDownloadManager.h"

#include <algorithm>

std::shared_ptr<DBDownloadItem> PendingDownloadManager::entry(const std::optional<std::string>& md5sum) const {
    // A missing md5sum or an unknown one gives null.
    if (!md5sum) return nullptr;
    auto found = entries_.find(*md5sum);
    return found == entries_.end() ? nullptr : found->second;
}

void PendingDownloadManager::start(const std::shared_ptr<DBDownloadItem>& item) {
    // A null item, an item without an md5sum, or an md5sum already queued changes nothing and
    // notifies nobody.
    if (!item || !item->md5sum || entries_.count(*item->md5sum)) return;
    item->state = DBDownloadItem::kStateWaiting;
    entries_[*item->md5sum] = item;
    changed();
}

void PendingDownloadManager::reDownload(const std::shared_ptr<DBDownloadItem>& item) {
    if (!item) return;
    // Sets waiting whatever the current state, without looking the item up in the map.
    item->state = DBDownloadItem::kStateWaiting;
    changed();
}

void PendingDownloadManager::resume(const std::shared_ptr<DBDownloadItem>& item) {
    if (!item) return;
    if (item->state != DBDownloadItem::kStateStopped && item->state != DBDownloadItem::kStatePaused) return;
    item->state = DBDownloadItem::kStateWaiting;
    changed();
}

void PendingDownloadManager::addDelegate(const std::shared_ptr<PendingDownloadListener>& delegate) {
    if (!delegate) return;
    // Removing first keeps at most one entry per listener and drops expired ones along the way.
    removeDelegate(delegate);
    delegates_.push_back(delegate);
}

void PendingDownloadManager::removeDelegate(const std::shared_ptr<PendingDownloadListener>& delegate) {
    std::erase_if(delegates_, [&](const std::weak_ptr<PendingDownloadListener>& weak) {
        auto live = weak.lock();
        return !live || live == delegate;
    });
}

std::size_t PendingDownloadManager::delegateCount() const {
    return std::count_if(delegates_.begin(), delegates_.end(), [](const auto& weak) { return !weak.expired(); });
}

void PendingDownloadManager::changed() {
    // The loop runs over a copy, so a listener that adds or removes listeners inside onChanged
    // does not disturb it.
    auto listeners = delegates_;
    for (const auto& weak : listeners)
        if (auto live = weak.lock()) live->onChanged(std::nullopt);
}
