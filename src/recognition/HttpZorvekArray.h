#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

// A list shared between threads: every operation holds the list's own lock,
// so the capture thread, the command queue and the request loop can use one
// list without further locking. Reads hand out copies, never references, so
// no caller holds an element while another thread changes the list.
template <typename T>
class HttpZorvekArray {
public:
    HttpZorvekArray() = default;
    explicit HttpZorvekArray(std::size_t capacity) { items_.reserve(capacity); }

    void addObject(T item) {
        std::lock_guard guard(mutex_);
        items_.push_back(std::move(item));
    }
    // Removes every element equal to item.
    void removeObject(const T& item) {
        std::lock_guard guard(mutex_);
        std::erase(items_, item);
    }
    void removeLastObject() {
        std::lock_guard guard(mutex_);
        if (!items_.empty()) items_.pop_back();
    }
    void removeObjectAtIndex(std::size_t index) {
        std::lock_guard guard(mutex_);
        if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void removeAllObjects() {
        std::lock_guard guard(mutex_);
        items_.clear();
    }
    // nullopt for an index past the end (the phone would raise; a caller here
    // handles the absence instead).
    std::optional<T> objectAtIndex(std::size_t index) const {
        std::lock_guard guard(mutex_);
        if (index >= items_.size()) return std::nullopt;
        return items_[index];
    }
    std::size_t count() const {
        std::lock_guard guard(mutex_);
        return items_.size();
    }
    // A copy of the whole list, taken under the lock.
    std::vector<T> snapshot() const {
        std::lock_guard guard(mutex_);
        return items_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> items_;
};
