#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dispatch/DispatchQueue.h"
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
    void TearDown() override {
        VelmoFloatView::setCoverDecoderForTests({});
        AppTest::TearDown();
    }
    void post(const char* name, std::shared_ptr<platform::Object> object = nullptr) {
        platform::NotificationCenter::defaultCenter().post(name, std::move(object));
    }
    void playSong(const std::string& md5) {
        post("track_changed", Track::create("T", "A", md5, std::nullopt, std::nullopt, 0, "src_history", "", true));
    }
    standin::StandinServer server;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<VelmoFloatView> disc;
};

// A cover decode held on its worker until the test lets it go, so the test
// chooses what happens meanwhile on the main thread.
struct HeldDecode {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, go = false, returned = false;
    bool stopAsked = false;  // what the decode's stop said when let go

    // Only the first decode is held; later ones decode at once.
    VelmoFloatView::CoverDecoder decoder(bool heedStop) {
        return [this, heedStop](const std::string& bytes, const platform::StopDecoding& stop) {
            std::unique_lock lock(mutex);
            if (started) return VelmoFloatView::decodeCoverPicture(bytes, stop);
            started = true;
            changed.notify_all();
            changed.wait(lock, [this] { return go; });
            stopAsked = stop && stop();
            auto image = VelmoFloatView::decodeCoverPicture(bytes, heedStop ? stop : platform::StopDecoding{});
            returned = true;
            changed.notify_all();
            return image;
        };
    }
    bool isStarted() {
        std::lock_guard lock(mutex);
        return started;
    }
    void letGoAndWait() {
        std::unique_lock lock(mutex);
        go = true;
        changed.notify_all();
        changed.wait_for(lock, testsupport::realTimeBound(std::chrono::seconds(10)), [this] { return returned; });
    }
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

// The cover of a song decoded just before the next song came lands after
// it: the address it was asked for is compared when its pixels land, and
// the newer song keeps its placeholder until its own cover comes.
TEST_F(VelmoFloatViewTest, ACoverDecodedForAnEarlierSongIsNotShownOverTheCurrentSongs) {
    HeldDecode held;
    VelmoFloatView::setCoverDecoderForTests(held.decoder(false));
    window->addSubview(disc);
    const std::string oldCover = standin::hostilepictures::manyScans(40, 40, 10);
    server.setAnswer("/images/album/old_small.png", standin::Answer::text(oldCover, "image/jpeg"));
    server.hold("/images/album/new_small.png");

    playSong("old");
    ASSERT_TRUE(pumpUntil([&] { return held.isStarted(); }));
    playSong("new");  // its cover is asked for on the main queue, before the old one's pixels land
    held.letGoAndWait();
    ASSERT_TRUE(held.returned) << "the old cover decoded, as if it had ended just before the new song";
    // The worker hands the pixels to the main queue right after decoding;
    // what is queued after that runs after them.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool after = false;
    platform::DispatchQueue::main()->async([&after] { after = true; });
    ASSERT_TRUE(pumpUntil([&] { return after; }));
    EXPECT_NE(disc->coverAddress().find("md5=new"), std::string::npos);
    EXPECT_NE(disc->cover()->image()->encoded(), oldCover) << "the earlier song's cover over the current song";
    EXPECT_EQ(disc->cover()->image()->name(), VelmoFloatView::kCoverPlaceholder);
    server.release("/images/album/new_small.png");
}

// A newer cover stops the decode of the one before it: the decode's stop says
// so from the moment the newer cover is asked for.
TEST_F(VelmoFloatViewTest, ANewerCoverStopsTheDecodeOfTheOlderOne) {
    HeldDecode held;
    VelmoFloatView::setCoverDecoderForTests(held.decoder(true));
    window->addSubview(disc);
    const std::string oldCover = standin::hostilepictures::manyScans(40, 40, 10);
    server.setAnswer("/images/album/old_small.png", standin::Answer::text(oldCover, "image/jpeg"));
    server.hold("/images/album/new_small.png");

    playSong("old");
    ASSERT_TRUE(pumpUntil([&] { return held.isStarted(); }));
    playSong("new");
    ASSERT_TRUE(pumpUntil([&] { return disc->coverAddress().find("md5=new") != std::string::npos; }));
    held.letGoAndWait();
    ASSERT_TRUE(held.returned);
    EXPECT_TRUE(held.stopAsked) << "the older cover's decode went on after a newer cover was asked for";
    server.release("/images/album/new_small.png");
}

}  // namespace
