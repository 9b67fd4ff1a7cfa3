#pragma once

#include <string>

// The one place through which screens report page views and named events.
class AnalyticsUtils {
public:
    static void event(const std::string& eventId);
    static void beginPage(const std::string& pageName);
    static void endPage(const std::string& pageName);
};
