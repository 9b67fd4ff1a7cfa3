#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Stand-in for the usage-analytics service: it keeps what it is told, in
// order, so the code that reports can run and be checked.
class AnalyticsService {
public:
    struct Report {
        std::string kind;  // "start", "event", "beginPage", "endPage"
        std::string name;
    };

    static AnalyticsService& shared();

    // The application key is accepted and never kept in the log.
    void start(const std::string& appKey, int reportPolicy, const std::string& channel);
    void event(const std::string& eventId);
    void beginPage(const std::string& page);
    void endPage(const std::string& page);

    bool started() const;
    int reportPolicy() const;
    std::string channel() const;
    std::vector<Report> reports() const;
    void clear();

private:
    AnalyticsService() = default;
    void add(std::string kind, std::string name);
    mutable std::mutex mutex_;
    bool started_ = false;
    int policy_ = 0;
    std::string channel_;
    std::vector<Report> reports_;
};

}  // namespace platform
