/*
 * Keeps an in-memory, ordered log of reports behind one mutex. The public methods take the lock;
 * keep() then appends and drops the oldest report past the bound.
 */
#include "platform/services/AnalyticsService.h"

namespace platform {

AnalyticsService& AnalyticsService::shared() {
    // A function-local static, built once on first use.
    static AnalyticsService service;
    return service;
}

void AnalyticsService::start(const std::string& appKey, int reportPolicy, const std::string& channel) {
    (void)appKey;
    std::lock_guard guard(mutex_);
    started_ = true;
    policy_ = reportPolicy;
    channel_ = channel;
    // The channel is logged as the name of the start report.
    keep({"start", channel});
}

void AnalyticsService::event(const std::string& eventId) { add("event", eventId); }
void AnalyticsService::beginPage(const std::string& page) { add("beginPage", page); }
void AnalyticsService::endPage(const std::string& page) { add("endPage", page); }

void AnalyticsService::add(std::string kind, std::string name) {
    std::lock_guard guard(mutex_);
    keep({std::move(kind), std::move(name)});
}

void AnalyticsService::keep(Report report) {
    reports_.push_back(std::move(report));
    // The 1001st report makes the size 1001, so the oldest one is popped and dropped_ becomes 1.
    if (reports_.size() <= kMaxReports) return;
    reports_.pop_front();
    ++dropped_;
}

std::size_t AnalyticsService::droppedReports() const {
    std::lock_guard guard(mutex_);
    return dropped_;
}

bool AnalyticsService::started() const {
    std::lock_guard guard(mutex_);
    return started_;
}

int AnalyticsService::reportPolicy() const {
    std::lock_guard guard(mutex_);
    return policy_;
}

std::string AnalyticsService::channel() const {
    std::lock_guard guard(mutex_);
    return channel_;
}

std::vector<AnalyticsService::Report> AnalyticsService::reports() const {
    std::lock_guard guard(mutex_);
    // A copy, so callers read it without holding the lock.
    return {reports_.begin(), reports_.end()};
}

void AnalyticsService::clear() {
    std::lock_guard guard(mutex_);
    reports_.clear();
    dropped_ = 0;
    // The policy and channel are left as they were.
    started_ = false;
}

}  // namespace platform
