#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "player/Track.h"
#include "player/VelmoFloatView.h"
#include "player/VelmoPlayer.h"
#include "standin/HostilePictures.h"
#include "standin/StandinServer.h"
#include "support/AppTest.h"

namespace {

class VelmoFloatViewTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        pointWebApiAt(server.baseUrl());
        window = std::make_shared<platform::Window>();
        disc = platform::construct<VelmoFloatView>();
    }
    void post(const char* name, std::shared_ptr<platform::Object> object = nullptr) {
        platform::NotificationCenter::defaultCenter().post(name, std::move(object));
    }
    standin::StandinServer server;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<VelmoFloatView> disc;
};

TEST_F(VelmoFloatViewTest, TheRingSpinsWhileLoading) {
    window->addSubview(disc);
    EXPECT_EQ(disc->ring()->image()->name(), "float_normal@2x");
    post("track_loading");
    post("track_loading");  // the same animation under the same key
    EXPECT_EQ(disc->ring()->image()->name(), "float_loading@2x");
    EXPECT_EQ(disc->ring()->animationKeys(), std::vector<std::string>{"loading"});
    auto spin = disc->ring()->animationForKey("loading");
    EXPECT_EQ(spin->keyPath(), "transform.rotation.z");
    EXPECT_EQ(spin->duration, 1.0);
    advance(10);
    EXPECT_TRUE(disc->ring()->animationForKey("loading"));  // until removed
    post("track_loaded");
    EXPECT_TRUE(disc->ring()->animationKeys().empty());
    EXPECT_EQ(disc->ring()->image()->name(), "float_normal@2x");
}

TEST_F(VelmoFloatViewTest, SubscribesOnceAndStopsListeningWhenRemoved) {
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount("track_loading"), 0u);
    window->addSubview(disc);
    auto other = std::make_shared<platform::View>();
    window->addSubview(other);
    other->addSubview(disc);  // a second placement
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount("track_loading"), 1u);
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount("track_changed"), 1u);
    disc->removeFromSuperview();
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount("track_loading"), 0u);
    post("track_loading");
    EXPECT_TRUE(disc->ring()->animationKeys().empty());
}

TEST_F(VelmoFloatViewTest, ShowsTheAlbumCoverOfTheNewTrack) {
    window->addSubview(disc);
    EXPECT_EQ(disc->cover()->image()->name(), VelmoFloatView::kCoverPlaceholder);
    EXPECT_EQ(disc->cover()->cornerRadius(), 19.5);
    auto track = Track::create("T", "A", "abc123", std::nullopt, std::nullopt, 0, "src_history", "", true);
    post("track_changed", track);
    ASSERT_TRUE(pumpUntil([&] { return disc->cover()->image()->name() != VelmoFloatView::kCoverPlaceholder; }));
    EXPECT_EQ(disc->coverAddress(), server.url("apptest/v1.php/image/get_album?md5=abc123&size=small"));
    EXPECT_EQ(disc->cover()->image()->encoded(), standin::StandinServer::readFixture("album.png"));
}

// The cover is a picture from outside, and a progressive JPEG costs its
// decoder a pass for each scan: the disc decodes it on a worker and shows it
// with its pixels ready, so drawing never decodes.
TEST_F(VelmoFloatViewTest, ACoverIsDecodedOffTheMainThreadBeforeItIsShown) {
    window->addSubview(disc);
    const std::string progressive = standin::hostilepictures::manyScans(120, 120, 40);
    server.setAnswer("/images/album/prog_small.png", standin::Answer::text(progressive, "image/jpeg"));

    post("track_changed", Track::create("T", "A", "prog", std::nullopt, std::nullopt, 0, "src_history", "", true));
    ASSERT_TRUE(pumpUntil([&] { return disc->cover()->image()->encoded() == progressive; }));
    EXPECT_EQ(platform::decodeState(*disc->cover()->image()), platform::DecodeState::Done);
}

}  // namespace
