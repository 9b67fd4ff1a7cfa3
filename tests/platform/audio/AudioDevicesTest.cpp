/*
 * Checks that the shared AudioDevices hands out the capture and output makers a test installs
 * until reset brings back its defaults, and that the capture-file setting makes it give a
 * GStreamer capture source reading that file. TearDown resets the shared instance so no installed
 * maker outlives its test.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioDevices.h"
#include "platform/audio/GstCaptureSource.h"
#include "platform/audio/GstPcmOutput.h"
#include "platform/audio/ManualCaptureSource.h"
#include "platform/audio/ManualPcmOutput.h"
#include "platform/foundation/Settings.h"
#include "support/PlatformTest.h"

using namespace platform;

class AudioDevicesTest : public testsupport::PlatformTest {
protected:
    void TearDown() override {
        // Reset before the base teardown, so a maker installed here never reaches a later test.
        AudioDevices::shared().reset();
        PlatformTest::TearDown();
    }
};

TEST_F(AudioDevicesTest, InstalledMakersWinUntilReset) {
    auto mic = std::make_shared<ManualCaptureSource>();
    auto speaker = std::make_shared<ManualPcmOutput>();
    AudioDevices::shared().setCaptureMaker([mic] { return mic; });
    AudioDevices::shared().setOutputMaker([speaker] { return speaker; });
    EXPECT_EQ(AudioDevices::shared().makeCaptureSource(), mic);
    EXPECT_EQ(AudioDevices::shared().makePcmOutput(), speaker);
    AudioDevices::shared().reset();
    // After reset the defaults apply: a capture source other than the installed one, and a
    // GstPcmOutput.
    EXPECT_NE(AudioDevices::shared().makeCaptureSource(), mic);
    EXPECT_TRUE(std::dynamic_pointer_cast<GstPcmOutput>(AudioDevices::shared().makePcmOutput()));
}

TEST_F(AudioDevicesTest, TheCaptureFileSettingChoosesAFileSource) {
    Settings::shared().set(kCaptureFileSetting, (dataRoot / "absent.wav").string());
    auto source = AudioDevices::shared().makeCaptureSource();
    ASSERT_TRUE(std::dynamic_pointer_cast<GstCaptureSource>(source));
    // The file does not exist, so start fails and lastError names it.
    EXPECT_FALSE(source->start([](auto, auto) {}));
    EXPECT_NE(source->lastError().find("absent.wav"), std::string::npos);
}
