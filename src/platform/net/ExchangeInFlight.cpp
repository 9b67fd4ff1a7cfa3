/*
 * Counts live exchanges per URL, query stripped, in one process-wide multiset guarded by a mutex:
 * each constructor adds an entry, each destructor removes one, and count reads the result.
 */
#include "platform/net/ExchangeInFlight.h"

#include <mutex>
#include <set>

namespace platform {

struct ExchangeInFlight::Registry {
    std::mutex mutex;
    std::multiset<std::string> urls;  // one entry per exchange
};

namespace {

// Keeps the text before the first '?'; with none, npos keeps the whole URL, so "a/b?x=1" gives
// "a/b".
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

std::shared_ptr<ExchangeInFlight::Registry> ExchangeInFlight::registry() {
    static auto shared = std::make_shared<Registry>();
    return shared;
}

ExchangeInFlight::ExchangeInFlight(const std::string& url) : registry_(registry()), url_(withoutQuery(url)) {
    std::lock_guard guard(registry_->mutex);
    registry_->urls.insert(url_);
}

ExchangeInFlight::~ExchangeInFlight() {
    std::lock_guard guard(registry_->mutex);
    // Erasing by iterator drops just one entry, so other exchanges to the same URL stay counted.
    if (auto it = registry_->urls.find(url_); it != registry_->urls.end()) registry_->urls.erase(it);
}

std::size_t ExchangeInFlight::count(const std::string& url) {
    auto shared = registry();
    std::lock_guard guard(shared->mutex);
    return shared->urls.count(withoutQuery(url));
}

}  // namespace platform
