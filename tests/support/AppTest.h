#pragma once

#include "common/AppSettings.h"
#include "common/PixwellWebImageManager.h"
#include "platform/foundation/Settings.h"
#include "support/PlatformTest.h"

namespace testsupport {

// A platform test with the application's settings registered and a fresh
// picture manager; webApi points the web API at a stand-in.
//
// The picture manager is the process's: its queue starts downloads from the
// main loop, which each test replaces, and it remembers the addresses that
// failed. A test that ended with a start still posted (or a download still
// waiting for its decode) would leave the next test's pictures waiting for
// ever, and an address the last test's server refused would stay refused.
class AppTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        AppSettings::registerDefaults();
        PixwellWebImageManager::sharedManager().reset();
    }
    void TearDown() override {
        PixwellWebImageManager::sharedManager().reset();
        PlatformTest::TearDown();
    }
    void pointWebApiAt(const std::string& baseUrl) { platform::Settings::shared().set("service.web_api", baseUrl); }
};

}  // namespace testsupport
