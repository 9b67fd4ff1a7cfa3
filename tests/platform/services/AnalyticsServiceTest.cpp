#include <gtest/gtest.h>

#include <string>

#include "platform/services/AnalyticsService.h"

using platform::AnalyticsService;

// Every page shown is reported; a long run keeps the most recent reports,
// in order, and says how many went, rather than all of them.
TEST(AnalyticsServiceTest, ALongRunKeepsOnlyTheMostRecentReportsInOrder) {
    auto& service = AnalyticsService::shared();
    service.clear();
    service.start("key", 1, "channel");
    const std::size_t pages = 3 * AnalyticsService::kMaxReports;
    for (std::size_t i = 0; i < pages; ++i) {
        service.beginPage("page" + std::to_string(i));
        service.endPage("page" + std::to_string(i));
    }
    const auto reports = service.reports();
    ASSERT_EQ(reports.size(), AnalyticsService::kMaxReports);
    EXPECT_EQ(service.droppedReports(), 2 * pages + 1 - AnalyticsService::kMaxReports);
    EXPECT_EQ(reports.back().kind, "endPage");
    EXPECT_EQ(reports.back().name, "page" + std::to_string(pages - 1));
    EXPECT_EQ(reports.front().kind, "beginPage");
    EXPECT_EQ(reports.front().name, "page" + std::to_string(pages - AnalyticsService::kMaxReports / 2));
    EXPECT_TRUE(service.started());
    service.clear();
    EXPECT_TRUE(service.reports().empty());
    EXPECT_EQ(service.droppedReports(), 0u);
}
