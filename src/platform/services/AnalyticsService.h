#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Stand-in for the usage-analytics service: it keeps what it is told, in
// order, so the code that reports can run and be checked. It keeps the most
// recent kMaxReports only: the program reports every page it shows, and a
// run of days would otherwise keep them all (a hundred bytes each).
class AnalyticsService {
public:
    static constexpr std::size_t kMaxReports = 1000;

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
    // The most recent reports, oldest first.
    std::vector<Report> reports() const;
    // Reports let go to stay within kMaxReports.
    std::size_t droppedReports() const;
    void clear();

private:
    AnalyticsService() = default;
    void add(std::string kind, std::string name);
    // With mutex_ held.
    void keep(Report report);
    mutable std::mutex mutex_;
    bool started_ = false;
    int policy_ = 0;
    std::string channel_;
    std::deque<Report> reports_;
    std::size_t dropped_ = 0;
};

}  // namespace platform
