#include <cairo.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/PixwellDownloader.h"
#include "common/PixwellWebImageManager.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/PictureHeader.h"
#include "standin/StandinServer.h"
#include "support/AppTest.h"
#include "support/OneColourPictures.h"

namespace {

using DecodeStop = PixwellDownloaderOperation::DecodeStop;

// What one load ended in, filled on the main thread.
struct Loaded {
    bool done = false;
    std::shared_ptr<platform::Image> image;
    std::optional<platform::Error> error;
};

class PixwellLoadRaceTest : public testsupport::AppTest, public ::testing::WithParamInterface<DecodeStop> {
protected:
    void TearDown() override {
        PixwellDownloader::sharedDownloader().setDecodeStopObserverForTesting(nullptr);
        AppTest::TearDown();
    }
    static PixwellWebImageManager& manager() { return PixwellWebImageManager::sharedManager(); }

    // A load of url that skips the caches, so it reaches the downloader at
    // once, on the thread that asks: a join placed at a moment is made then.
    static std::shared_ptr<PixwellLoadToken> load(const std::string& url, Loaded& out) {
        return manager().downloadImageWithURL(
            url, PixwellRefreshCached,
            [&out](std::shared_ptr<platform::Image> image, std::optional<platform::Error> error, PixwellImageCacheType,
                   const std::string&) {
                out.done = true;
                out.image = std::move(image);
                out.error = std::move(error);
            });
    }

    standin::StandinServer server;
};

}  // namespace

// Two refreshes of a page start two loads of one picture: the first is
// cancelled as the second begins, and the second joins the download the
// first started. The decoder, asking whether anyone waits, may hear "nobody"
// just before the join; the load that joined is then served by the
// download, never dropped, and the address is not taken for one that
// failed. The join is placed at each moment it can fall: on the worker as
// the stopped decode ends (where a second question would have called the
// picture no image, remembered for good), and on the main thread as the
// stop's answer arrives (where the download ended "nobody waits" for the
// request that joined, leaving the placeholder for good).
TEST_P(PixwellLoadRaceTest, ALoadJoiningADecodeThatNobodyWaitedForIsServedByIt) {
    const std::string png = testsupport::pngOf(40, 30, 0x3366ccff);
    {
        const DecodeStop gap = GetParam();
        const std::string path = gap == DecodeStop::OnWorker ? "/covers/race-worker.png" : "/covers/race-main.png";
        SCOPED_TRACE(path);
        server.setAnswer(path, standin::Answer::text(png, "image/png"));
        const std::string url = server.url(path);
        const long stoppedBefore = platform::pictureDecodeCounts().stopped;

        std::mutex mutex;
        std::shared_ptr<PixwellLoadToken> second;
        Loaded joined;
        PixwellDownloader::sharedDownloader().setDecodeStopObserverForTesting([&](DecodeStop step) {
            std::lock_guard lock(mutex);
            if (step == gap && !second) second = load(url, joined);
        });
        // The first load is cancelled before its answer arrives, so its
        // decode hears that nobody waits.
        server.hold(path);
        Loaded first;
        auto firstToken = load(url, first);
        ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(path).size() == 1; }));
        firstToken->cancel();
        server.release(path);

        ASSERT_TRUE(pumpUntil([&] { return joined.done; }));
        {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(second) << "the join was placed";
        }
        EXPECT_GT(platform::pictureDecodeCounts().stopped, stoppedBefore) << "the first decode stopped";
        ASSERT_TRUE(joined.image) << "the load that joined was dropped: "
                                  << (joined.error ? joined.error->localizedDescription : std::string("no error"));
        EXPECT_FALSE(joined.error);
        cairo_surface_t* pixels = platform::decodedSurface(*joined.image);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(cairo_image_surface_get_width(pixels), 40);
        EXPECT_FALSE(manager().isFailedURL(url)) << "the picture was remembered as no image";
        EXPECT_FALSE(first.done) << "the cancelled load is not told";
        EXPECT_EQ(server.requestsTo(path).size(), 1u) << "served by the one download";
        PixwellDownloader::sharedDownloader().setDecodeStopObserverForTesting(nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(EachMomentOfTheJoin, PixwellLoadRaceTest,
                         ::testing::Values(DecodeStop::OnWorker, DecodeStop::OnMain),
                         [](const ::testing::TestParamInfo<DecodeStop>& info) {
                             return info.param == DecodeStop::OnWorker ? std::string("JoinedAsTheStoppedDecodeEnds")
                                                                       : std::string("JoinedAsTheStopsAnswerArrives");
                         });
