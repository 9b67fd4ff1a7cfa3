#pragma once

#include "common/AppSettings.h"
#include "platform/foundation/Settings.h"
#include "support/PlatformTest.h"

namespace testsupport {

// A platform test with the application's settings registered; webApi points
// the web API at a stand-in.
class AppTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        AppSettings::registerDefaults();
    }
    void pointWebApiAt(const std::string& baseUrl) { platform::Settings::shared().set("service.web_api", baseUrl); }
};

}  // namespace testsupport
