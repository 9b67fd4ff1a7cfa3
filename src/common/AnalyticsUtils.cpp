/*
 * Each call goes to the shared analytics service unchanged, so keeping beginPage and endPage
 * paired under the same name is up to the callers.
 */
#include "common/AnalyticsUtils.h"

#include "platform/services/AnalyticsService.h"

void AnalyticsUtils::event(const std::string& eventId) { platform::AnalyticsService::shared().event(eventId); }
void AnalyticsUtils::beginPage(const std::string& pageName) { platform::AnalyticsService::shared().beginPage(pageName); }
void AnalyticsUtils::endPage(const std::string& pageName) { platform::AnalyticsService::shared().endPage(pageName); }
