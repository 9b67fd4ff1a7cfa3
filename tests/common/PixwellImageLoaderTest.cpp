#include <cairo.h>

#include <cstdio>
#include <filesystem>

#include "common/PixwellDownloader.h"
#include "common/AlbumArtAddress.h"
#include "common/PixwellImageViewLoader.h"
#include "common/PixwellWebImageManager.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/JpegScans.h"
#include "platform/ui/PictureHeader.h"
#include "standin/HostilePictures.h"
#include "standin/StandinServer.h"
#include "standin/WebApiBasics.h"
#include "support/AppTest.h"
#include "support/HeapPeakSampler.h"
#include "support/PngOfKind.h"
#include "support/StoredFileStandIns.h"

using platform::Image;
using platform::ImageView;
using standin::WebApiBasics;

namespace {

constexpr const char* kAlbumPath = WebApiBasics::kAlbumPath;

std::string imagePath(const std::string& md5, const std::string& size) {
    return std::string(WebApiBasics::kAlbumImagePrefix) + md5 + "_" + size + ".png";
}

// What one load into an image view ended in.
struct Loaded {
    bool done = false;
    std::shared_ptr<Image> image;
    std::optional<platform::Error> error;
    PixwellImageCacheType type = PixwellImageCacheType::None;
};

}  // namespace

class PixwellImageLoaderTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        pointWebApiAt(server.baseUrl());
    }
    static PixwellWebImageManager& manager() { return PixwellWebImageManager::sharedManager(); }

    // Starts a load into view; the outcome fills `out`.
    void load(const std::shared_ptr<ImageView>& view, const std::string& url, Loaded& out, unsigned options = 0) {
        PixwellImageViewLoader::setImageWithURL(
            view, url, placeholder, options,
            [&out](std::shared_ptr<Image> image, std::optional<platform::Error> error, PixwellImageCacheType type,
                   const std::string&) {
                out.done = true;
                out.image = std::move(image);
                out.error = std::move(error);
                out.type = type;
            });
    }
    // A whole decode of a large picture is large work on a busy machine.
    bool waitFor(const Loaded& out, double realSeconds = testsupport::realTimeBound(testsupport::kWaitSeconds)) {
        return pumpUntil([&] { return out.done; }, realSeconds);
    }

    standin::StandinServer server;
    std::shared_ptr<Image> placeholder = Image::named("no-such-cover", {60, 60});
};

TEST_F(PixwellImageLoaderTest, TwoViewsAskingForOneSongShareOneResolutionAndOneDownload) {
    auto url = albumArtAddress("abc123", "small");
    auto first = std::make_shared<ImageView>(), second = std::make_shared<ImageView>();
    Loaded a, b;
    load(first, url, a);
    load(second, url, b);
    // The placeholder shows until the image is there.
    EXPECT_EQ(first->image(), placeholder);
    EXPECT_EQ(second->image(), placeholder);

    ASSERT_TRUE(waitFor(a) && waitFor(b));
    ASSERT_TRUE(a.image && b.image);
    EXPECT_EQ(first->image(), a.image);
    EXPECT_EQ(second->image(), b.image);
    EXPECT_FALSE(a.image->isPlaceholder());
    EXPECT_EQ(server.requestCount(kAlbumPath), 1u);
    EXPECT_EQ(server.requestCount(imagePath("abc123", "small")), 1u);
    auto asked = server.requestsTo(imagePath("abc123", "small"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Accept").value_or(""), "image/png,image/jpeg,image/gif") << "only the formats decoded";

    // A second request for the same song and size comes from the cache,
    // kept under the album-art address, with no new resolution.
    auto third = std::make_shared<ImageView>();
    Loaded c;
    load(third, url, c);
    ASSERT_TRUE(waitFor(c));
    EXPECT_EQ(c.type, PixwellImageCacheType::Memory);
    EXPECT_TRUE(third->image() && !third->image()->isPlaceholder());
    EXPECT_EQ(server.requestCount(kAlbumPath), 1u);
}

TEST_F(PixwellImageLoaderTest, AFailedResolutionKeepsThePlaceholderAndIsNotRetried) {
    // Answers that resolve to nothing fetchable: an error status, and texts
    // that are not http or https addresses.
    struct Case {
        const char* name;
        standin::Answer answer;
    };
    std::vector<Case> cases = {
        {"status 404", standin::Answer::text("not found", "text/plain", 404)},
        {"file address", standin::Answer::text("file:///etc/passwd")},
        {"script address", standin::Answer::text("javascript:alert(1)")},
        {"other scheme", standin::Answer::text("ftp://127.0.0.1/cover.png")},
        {"plain words", standin::Answer::text("no cover today")},
        {"no host", standin::Answer::text("http:///cover.png")},
        {"binary answer", standin::Answer::text(std::string("\xff\xfe\x00\x01", 4), "application/octet-stream")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer(kAlbumPath, c.answer);
        server.clearLog();
        auto url = albumArtAddress("song" + std::to_string(n++), "mid");
        auto view = std::make_shared<ImageView>();
        Loaded out;
        load(view, url, out);
        ASSERT_TRUE(waitFor(out));
        EXPECT_FALSE(out.image);
        EXPECT_TRUE(out.error);
        EXPECT_EQ(view->image(), placeholder);
        // Only the resolution itself reached the network.
        EXPECT_EQ(server.requests().size(), 1u);

        // Asking again (a list redrawing) goes nowhere near the network.
        Loaded again;
        load(view, url, again);
        ASSERT_TRUE(waitFor(again));
        EXPECT_TRUE(again.error);
        EXPECT_EQ(view->image(), placeholder);
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_TRUE(manager().isFailedURL(url));
    }
}

// A few kilobytes that claim more pixels than the budget, and a picture
// longer than any the services send, fail like any answer that is no image:
// refused before their pixels are decoded or their bytes read to the end.
TEST_F(PixwellImageLoaderTest, PicturesPastTheBudgetFailAndKeepThePlaceholder) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"decompression bomb", standin::hostilepictures::bomb(4100, 4100)},
        {"more bytes than a picture may have", standin::hostilepictures::bomb(400, 400) +
                                                   std::string(platform::kMaxPictureBytes, '\0')},
    };
    ASSERT_LT(cases[0].bytes.size(), 8000u);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/covers/hostile" + std::to_string(n++) + ".png";
        server.setAnswer(path, standin::Answer::text(c.bytes, "image/png"));
        auto view = std::make_shared<ImageView>();
        Loaded out;
        load(view, server.url(path), out);
        // The longer case sends a picture's limit of bytes through the
        // stand-in before it is refused: large work on a busy machine.
        ASSERT_TRUE(waitFor(out, testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)));
        EXPECT_FALSE(out.image);
        EXPECT_TRUE(out.error);
        EXPECT_EQ(view->image(), placeholder);
        EXPECT_TRUE(manager().isFailedURL(server.url(path)));
    }
    // The same picture within the budget is shown.
    server.setAnswer("/covers/fine.png", standin::Answer::text(standin::hostilepictures::bomb(400, 400), "image/png"));
    auto view = std::make_shared<ImageView>();
    Loaded out;
    load(view, server.url("/covers/fine.png"), out);
    ASSERT_TRUE(waitFor(out));
    ASSERT_TRUE(out.image);
    EXPECT_EQ(view->image(), out.image);
    EXPECT_EQ(out.image->size().width, 200);
}

// A GIF is judged by its frames, not only by the screen its header names:
// 35 bytes whose 2 x 3 screen holds a frame of 20 000 x 20 000 keep the
// placeholder, as album art, an avatar or a hall photo, and the frame's
// 400 M pixels never exist (the loader that judged the screen alone made
// them all). A GIF within the budget is shown, its first frame's pixels.
TEST_F(PixwellImageLoaderTest, AGifWhoseFrameIsLargerThanItsScreenKeepsThePlaceholder) {
    const std::string hostile = standin::hostilepictures::gifFrameLargerThanScreen(20000, 20000);
    server.setAnswer("/covers/frame.gif", standin::Answer::text(hostile, "image/gif"));
    auto& loop = platform::RunLoop::main();
    loop.resetLongestStep();
    testsupport::HeapPeakSampler heap;
    auto view = std::make_shared<ImageView>();
    Loaded out;
    load(view, server.url("/covers/frame.gif"), out);
    ASSERT_TRUE(waitFor(out));
    heap.stop();
    EXPECT_FALSE(out.image);
    EXPECT_TRUE(out.error);
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_TRUE(manager().isFailedURL(server.url("/covers/frame.gif")));
    EXPECT_LT(heap.bytes(), 64u << 20) << "the frame's pixels were made";
    std::printf("[ figures ] %zu-byte GIF, frame 20000 x 20000 on a 2 x 3 screen: peak heap %zu bytes, longest main-thread step %.1f ms\n",
                hostile.size(), heap.bytes(), platform::toSeconds(loop.longestStep()) * 1000);

    const std::string fine = standin::hostilepictures::gif(
        2, 3, {0x00ff00}, {standin::hostilepictures::GifFrame{0, 0, 2, 3, {}, false, -1}});
    server.setAnswer("/covers/fine.gif", standin::Answer::text(fine, "image/gif"));
    auto shown = std::make_shared<ImageView>();
    Loaded loaded;
    load(shown, server.url("/covers/fine.gif"), loaded);
    ASSERT_TRUE(waitFor(loaded));
    ASSERT_TRUE(loaded.image);
    EXPECT_EQ(shown->image(), loaded.image);
    cairo_surface_t* pixels = platform::decodedSurface(*loaded.image);
    ASSERT_TRUE(pixels);
    cairo_surface_flush(pixels);
    const auto* first = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(pixels));
    EXPECT_EQ(first[0], 0xff00ff00u) << "opaque green";
}

// Album art, an avatar or a hall photo in PNG costs what its pixels cost,
// however many text chunks it carries, when it arrives and when it is read
// back from the disk cache: the chunks are passed over unread.
TEST_F(PixwellImageLoaderTest, APngsTextChunksAreNeverInflatedArrivingOrReadBackFromTheDisk) {
    constexpr int kChunks = 24;  // 190 MB once inflated, in 185 KB
    const std::string png = standin::hostilepictures::textChunkBomb(kChunks, 4, 4);
    server.setAnswer("/covers/text.png", standin::Answer::text(png, "image/png"));
    const std::string url = server.url("/covers/text.png");
    auto& cache = manager().imageCache();
    auto& loop = platform::RunLoop::main();
    for (const char* way : {"arriving", "read back from the disk"}) {
        SCOPED_TRACE(way);
        loop.resetLongestStep();
        testsupport::HeapPeakSampler heap;
        auto view = std::make_shared<ImageView>();
        Loaded out;
        load(view, url, out);
        ASSERT_TRUE(waitFor(out));
        ASSERT_TRUE(out.image) << "the picture is shown";
        cairo_surface_t* pixels = platform::decodedSurface(*out.image);
        heap.stop();
        ASSERT_TRUE(pixels);
        EXPECT_EQ(cairo_image_surface_get_width(pixels), 4);
        EXPECT_LT(heap.bytes(), 24u << 20) << "the text chunks were inflated";
        std::printf("[ figures ] %zu-byte 4 x 4 PNG of %d text chunks of 7.9 MB inflated, %s: peak heap %zu bytes, "
                    "longest main-thread step %.1f ms\n",
                    png.size(), kChunks, way, heap.bytes(), platform::toSeconds(loop.longestStep()) * 1000);
        cache.waitForDiskWork();
        cache.clearMemory();
    }
    EXPECT_EQ(server.requestCount("/covers/text.png"), 1u) << "the second came from the disk";
}

// Pictures as encoders write them are shown, arriving and read back from
// the disk: a PNG whose zlib header names a smaller window than its data
// uses (browsers and gdk-pixbuf draw it), and the largest album art the
// size rules allow saved progressive at full colour sampling (16 M pixels,
// 96 MB of coefficients, more than the decodes' budget: it runs alone).
TEST_F(PixwellImageLoaderTest, PicturesAsEncodersWriteThemAreShownArrivingAndFromTheDisk) {
    const struct {
        const char* name;
        const char* path;
        std::string bytes;
        int width;
    } cases[] = {
        {"a PNG naming a smaller window", "/covers/window.png",
         testsupport::namingASmallerWindow(
             testsupport::pngOfKind(120, 90, PNG_COLOR_TYPE_RGB, 8, testsupport::repeatingRows)),
         120},
        {"the largest progressive JPEG", "/covers/progressive.jpg",
         standin::hostilepictures::progressivePhoto(4900, 3265, true), 2450},
    };
    auto& cache = manager().imageCache();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer(c.path, standin::Answer::text(c.bytes, c.width == 120 ? "image/png" : "image/jpeg"));
        const std::string url = server.url(c.path);
        for (const char* way : {"arriving", "read back from the disk"}) {
            SCOPED_TRACE(way);
            auto view = std::make_shared<ImageView>();
            Loaded out;
            load(view, url, out);
            ASSERT_TRUE(waitFor(out, testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)));
            ASSERT_TRUE(out.image) << "the picture is shown";
            cairo_surface_t* pixels = platform::decodedSurface(*out.image);
            ASSERT_TRUE(pixels);
            EXPECT_EQ(cairo_image_surface_get_width(pixels), c.width) << "decoded no larger than the budget";
            cache.waitForDiskWork();
            cache.clearMemory();
        }
        EXPECT_EQ(server.requestCount(c.path), 1u) << "the second came from the disk";
        EXPECT_FALSE(manager().isFailedURL(url));
    }
}

// A picture still decoding when its view has gone (the user left the hall)
// stops between its scans; the address is not taken for one that fails, so
// a view that shows it later gets it.
TEST_F(PixwellImageLoaderTest, APictureNobodyWaitsForStopsDecoding) {
    // Within the scan bound, and large enough to take a second (a pass of
    // some ten milliseconds for each of its scans).
    const std::string jpeg = standin::hostilepictures::manyScans(2000, 2000, int(platform::kMaxJpegScans));
    server.setAnswer("/covers/slow.jpg", standin::Answer::text(jpeg, "image/jpeg"));
    const std::string url = server.url("/covers/slow.jpg");
    ASSERT_TRUE(pumpUntil([] { return platform::pictureDecodeCounts().underWay == 0; }));  // none left by another test
    const long stoppedBefore = platform::pictureDecodeCounts().stopped;
    {
        auto view = std::make_shared<ImageView>();
        Loaded out;
        load(view, url, out);
        ASSERT_TRUE(pumpUntil([] { return platform::pictureDecodeCounts().underWay > 0; }));
    }
    const double kWholeDecodeWait = testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds);
    ASSERT_TRUE(pumpUntil([] { return platform::pictureDecodeCounts().underWay == 0; }, kWholeDecodeWait));
    EXPECT_EQ(platform::pictureDecodeCounts().stopped, stoppedBefore + 1);
    ASSERT_TRUE(pumpUntil([&] { return PixwellDownloader::sharedDownloader().currentDownloadCount() == 0; }));
    EXPECT_FALSE(manager().isFailedURL(url));

    auto view = std::make_shared<ImageView>();
    Loaded out;
    load(view, url, out);
    ASSERT_TRUE(waitFor(out, kWholeDecodeWait));
    ASSERT_TRUE(out.image);
    EXPECT_EQ(view->image(), out.image);
}

TEST_F(PixwellImageLoaderTest, AnAnswerThatDoesNotResolveIsNotKeptForTheRun) {
    const auto url = albumArtAddress("flaky", "mid");
    auto view = std::make_shared<ImageView>();
    for (const auto& odd : {standin::Answer::text("<html>busy</html>"), standin::Answer::text("", "text/plain", 204)}) {
        server.setAnswer(kAlbumPath, odd);
        Loaded failed;
        load(view, url, failed, PixwellRetryFailed);
        ASSERT_TRUE(waitFor(failed));
        EXPECT_TRUE(failed.error);
    }
    // The service answers properly again: a retry asks it and gets the picture.
    server.clearAnswer(kAlbumPath);
    Loaded retried;
    load(view, url, retried, PixwellRetryFailed);
    ASSERT_TRUE(waitFor(retried));
    EXPECT_FALSE(retried.error);
    ASSERT_TRUE(retried.image);
    EXPECT_FALSE(retried.image->isPlaceholder());
    EXPECT_EQ(server.requestCount(kAlbumPath), 3u);
}

TEST_F(PixwellImageLoaderTest, OnlyTheWebApiAlbumArtPrefixIsResolved) {
    auto base = server.baseUrl();
    struct Case {
        std::string url;
        bool albumArt;
    };
    std::vector<Case> cases = {
        {albumArtAddress("x", "big"), true},
        {base + "apptest/v1.php/image/get_album?md5=x&size=big", true},
        {"http://elsewhere.example/apptest/v1.php/image/get_album?md5=x", false},
        {base + "cdn/redirect?to=/apptest/v1.php/image/get_album?md5=x", false},
        {"https" + base.substr(4) + "apptest/v1.php/image/get_album?md5=x", false},
        {base + "apptest/v1.php/image/get_album", false},  // no query: not the prefix
    };
    for (const auto& c : cases) EXPECT_EQ(isAlbumArtAddress(c.url), c.albumArt) << c.url;

    // Values in the album-art address are percent-encoded.
    EXPECT_EQ(albumArtAddress("a b&c=d", "small"),
              base + "apptest/v1.php/image/get_album?md5=a%20b%26c%3Dd&size=small");

    // A plain image address is downloaded directly, without a resolution.
    auto view = std::make_shared<ImageView>();
    Loaded out;
    load(view, server.url(imagePath("direct", "big")), out);
    ASSERT_TRUE(waitFor(out));
    EXPECT_TRUE(out.image);
    EXPECT_EQ(server.requestCount(kAlbumPath), 0u);
}

TEST_F(PixwellImageLoaderTest, RequestsMadeInQuickSuccessionRunNewestFirst) {
    auto& downloader = PixwellDownloader::sharedDownloader();
    EXPECT_EQ(downloader.maxConcurrentDownloads(), 2);
    // Held while the burst arrives (the cache look-ups before each download
    // finish in their own time), then let go at once.
    downloader.setSuspended(true);
    std::vector<std::shared_ptr<ImageView>> views;
    std::vector<Loaded> outs(3);
    const std::vector<std::string> songs = {"first", "second", "third"};
    for (std::size_t i = 0; i < songs.size(); ++i) {
        views.push_back(std::make_shared<ImageView>());
        load(views[i], albumArtAddress(songs[i], "small"), outs[i]);
    }
    // Each song: a resolution step and its download.
    ASSERT_TRUE(pumpUntil([&] { return downloader.currentDownloadCount() == 6; }));
    downloader.setSuspended(false);
    ASSERT_TRUE(pumpUntil([&] { return outs[0].done && outs[1].done && outs[2].done; }));
    for (const auto& o : outs) EXPECT_TRUE(o.image);

    // The log in arrival order: each song's resolution then its image, newest song first.
    std::vector<std::string> order;
    for (const auto& r : server.requests()) order.push_back(r.path == kAlbumPath ? "resolve " + r.queryValue("md5").value_or("")
                                                                                    : r.path);
    std::vector<std::string> expected = {"resolve third",  imagePath("third", "small"),
                                         "resolve second", imagePath("second", "small"),
                                         "resolve first",  imagePath("first", "small")};
    EXPECT_EQ(order, expected);
}

// The manager is the process's and each test brings a new main loop: what
// one test leaves behind (a download whose start was posted to the old loop,
// an address its server refused) must not reach the next.
TEST_F(PixwellImageLoaderTest, WhatATestLeavesInTheManagerDoesNotReachTheNextTest) {
    const auto refused = server.url("/no-such-picture.png");
    auto view = std::make_shared<ImageView>();
    Loaded failed;
    load(view, refused, failed);
    ASSERT_TRUE(waitFor(failed));
    ASSERT_TRUE(manager().isFailedURL(refused));
    // The test ends with a download queued, its start still waiting for a turn of the loop.
    PixwellDownloader::sharedDownloader().downloadImageWithURL(albumArtAddress("left", "small"), 0, nullptr, nullptr);
    view.reset();
    TearDown();
    SetUp();

    EXPECT_FALSE(manager().isFailedURL(refused));
    auto next = std::make_shared<ImageView>();
    Loaded loaded;
    load(next, albumArtAddress("next", "small"), loaded);
    ASSERT_TRUE(waitFor(loaded));
    EXPECT_TRUE(loaded.image);
}

TEST_F(PixwellImageLoaderTest, AnImageServerThatNeverAnswersTimesOutAfterFifteenSecondsOnTheClock) {
    auto path = imagePath("slow", "big");
    server.hold(path);
    auto view = std::make_shared<ImageView>();
    Loaded out;
    load(view, server.url(path), out);
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount(path) == 1; }));
    advance(14);
    loop().runOnce();
    EXPECT_FALSE(out.done);
    advance(1.5);
    ASSERT_TRUE(waitFor(out));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, platform::kURLErrorTimedOut);
    EXPECT_EQ(view->image(), placeholder);
    // A time-out may pass: the address is not marked as failed for good.
    EXPECT_FALSE(manager().isFailedURL(server.url(path)));
    server.release(path);
}

TEST_F(PixwellImageLoaderTest, AResolutionThatNeverAnswersTimesOutAfterFiveSecondsOnTheClock) {
    server.hold(kAlbumPath);
    auto view = std::make_shared<ImageView>();
    Loaded out;
    load(view, albumArtAddress("silent", "mid"), out);
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount(kAlbumPath) == 1; }));
    advance(4.9);
    loop().runOnce();
    EXPECT_FALSE(out.done);
    advance(0.2);
    ASSERT_TRUE(waitFor(out));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, platform::kURLErrorTimedOut);
    EXPECT_FALSE(out.image);
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_EQ(server.requests().size(), 1u) << "no image is fetched without an address";
    server.release(kAlbumPath);
}

TEST_F(PixwellImageLoaderTest, AResolvedAnswerIsReusedWithoutAnotherRequest) {
    auto url = albumArtAddress("cached", "mid");
    auto view = std::make_shared<ImageView>();
    Loaded first;
    load(view, url, first);
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(first.image);
    // Without the image in either cache, the image is fetched again, but its
    // address comes from the stored resolution.
    manager().imageCache().removeImageForKey(url);
    manager().imageCache().waitForDiskWork();
    Loaded second;
    load(view, url, second);
    ASSERT_TRUE(waitFor(second));
    EXPECT_TRUE(second.image);
    EXPECT_EQ(server.requestCount(kAlbumPath), 1u);
    EXPECT_EQ(server.requestCount(imagePath("cached", "mid")), 2u);
}

TEST_F(PixwellImageLoaderTest, TheDiskCacheServesAfterMemoryIsClearedAndClearingEmptiesIt) {
    auto& cache = manager().imageCache();
    auto url = server.url(imagePath("disk", "small"));
    auto view = std::make_shared<ImageView>();
    Loaded first;
    load(view, url, first);
    ASSERT_TRUE(waitFor(first));
    cache.waitForDiskWork();
    EXPECT_EQ(cache.diskCount(), 1u);
    EXPECT_TRUE(std::filesystem::exists(cache.diskCachePath() / platform::md5Hex(url)));

    cache.clearMemory();
    Loaded second;
    load(view, url, second);
    ASSERT_TRUE(waitFor(second));
    EXPECT_EQ(second.type, PixwellImageCacheType::Disk);
    EXPECT_EQ(server.requestCount(imagePath("disk", "small")), 1u);

    manager().clearAll();
    cache.waitForDiskWork();
    EXPECT_EQ(cache.memoryCount(), 0u);
    EXPECT_EQ(cache.diskCount(), 0u);
}

// A cache file larger than any picture the loader takes was not written by
// it: it is not read (nor decoded), and the picture is fetched again.
TEST_F(PixwellImageLoaderTest, ACachedFileOverThePictureLimitIsNotRead) {
    auto& cache = manager().imageCache();
    auto url = server.url(imagePath("grown", "small"));
    auto view = std::make_shared<ImageView>();
    Loaded first;
    load(view, url, first);
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(first.image);
    cache.waitForDiskWork();
    const auto file = cache.diskCachePath() / platform::md5Hex(url);
    auto grown = platform::readFile(file);
    ASSERT_TRUE(grown);
    // The same picture, its file grown past the limit by bytes after its end.
    grown->resize(platform::kMaxPictureBytes + 1, '\0');
    ASSERT_TRUE(platform::writeFileAtomically(file, *grown));

    cache.clearMemory();
    EXPECT_EQ(cache.imageFromDiskCache(url), nullptr);
    Loaded second;
    load(view, url, second);
    ASSERT_TRUE(waitFor(second));
    EXPECT_NE(second.type, PixwellImageCacheType::Disk);
    EXPECT_TRUE(second.image);
    EXPECT_EQ(server.requestCount(imagePath("grown", "small")), 2u);
}

TEST_F(PixwellImageLoaderTest, DiskCacheFileNamesStayInsideTheCacheFolder) {
    PixwellImageCache cache;
    auto folder = cache.diskCachePath();
    for (std::string key : {"http://h/../../../etc/passwd", "../../x", "/absolute/path", "a/b\\c", ""}) {
        auto path = cache.cachePathForKey(key);
        EXPECT_EQ(path.parent_path(), folder) << key;
        EXPECT_EQ(path.filename().string().size(), 32u) << key;
    }
}

TEST_F(PixwellImageLoaderTest, ANewLoadIntoTheSameViewReplacesTheOldOne) {
    auto slow = imagePath("old-row", "small");
    server.hold(slow);
    auto view = std::make_shared<ImageView>();
    Loaded old, current;
    load(view, server.url(slow), old);
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount(slow) == 1; }));
    load(view, server.url(imagePath("new-row", "small")), current);
    ASSERT_TRUE(waitFor(current));
    auto shown = view->image();
    server.release(slow);
    ASSERT_TRUE(server.waitForRequests(slow));
    // The late answer for the old row never reaches the view.
    for (int i = 0; i < 20; ++i) loop().runOnce();
    EXPECT_FALSE(old.done);
    EXPECT_EQ(view->image(), shown);
    EXPECT_EQ(PixwellImageViewLoader::imageURL(view), "");
}

TEST_F(PixwellImageLoaderTest, AnEmptyAddressShowsThePlaceholderAndFails) {
    auto view = std::make_shared<ImageView>();
    Loaded out;
    load(view, "", out);
    ASSERT_TRUE(waitFor(out));
    EXPECT_TRUE(out.error);
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_TRUE(server.requests().empty());
}

// The disk cache grew with every new picture address: 35, 73 and 115 MB
// over three runs. It is held to its bound in bytes while a run writes, the
// files used longest ago (written or read) going first.
TEST_F(PixwellImageLoaderTest, TheDiskCacheStaysWithinItsBytesDroppingWhatWasUsedLongestAgo) {
    constexpr std::size_t kPiece = 40 * 1024, kBound = 5 * kPiece;
    for (int run = 0; run < 3; ++run) {
        PixwellImageCache cache;  // a run of the program, with new addresses
        cache.setMaxDiskBytes(kBound);
        for (int i = 0; i < 4; ++i) {
            cache.storeImage(placeholder, std::string(kPiece, char('a' + i)),
                             "run" + std::to_string(run) + "-" + std::to_string(i));
            cache.waitForDiskWork();
            EXPECT_LE(cache.diskBytes(), kBound) << "run " << run << ", picture " << i;
        }
        EXPECT_GE(cache.diskBytes(), 4 * kPiece) << "what fits is kept";
    }

    PixwellImageCache cache;
    cache.setMaxDiskBytes(kBound);
    cache.clearDisk();
    for (int i = 0; i < 5; ++i) {
        cache.storeImage(placeholder, std::string(kPiece, 'p'), "k" + std::to_string(i));
        cache.waitForDiskWork();
    }
    // Reading the oldest makes it the newest used; the next write then
    // pushes out the one used longest ago.
    cache.clearMemory();
    cache.imageFromDiskCache("k0");
    cache.storeImage(placeholder, std::string(kPiece, 'p'), "k5");
    cache.waitForDiskWork();
    EXPECT_TRUE(std::filesystem::exists(cache.cachePathForKey("k0")));
    EXPECT_FALSE(std::filesystem::exists(cache.cachePathForKey("k1")));
    EXPECT_TRUE(std::filesystem::exists(cache.cachePathForKey("k2")));
    EXPECT_TRUE(std::filesystem::exists(cache.cachePathForKey("k5")));
    EXPECT_LE(cache.diskBytes(), kBound);
}

// A cached file is the program's own file read back: a FIFO in its place
// would hold the reader for ever, a sparse file of 500 MB is no picture the
// loader took. Neither is read; each goes aside and the picture loads again.
TEST_F(PixwellImageLoaderTest, ACachedFileThatIsNoPictureTheLoaderWroteIsSetAsideUnread) {
    auto& cache = manager().imageCache();
    for (auto kind : testsupport::storedFileStandIns()) {
        SCOPED_TRACE(testsupport::describe(kind));
        const std::string path = imagePath("stand-in-" + std::to_string(int(kind)), "small");
        const auto url = server.url(path);
        const auto file = cache.cachePathForKey(url);
        ASSERT_TRUE(testsupport::placeStandIn(file, kind));
        std::shared_ptr<Image> found;
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(file, [&] { found = cache.imageFromDiskCache(url); }));
        EXPECT_EQ(found, nullptr);
        EXPECT_TRUE(testsupport::standInGone(file, kind));

        auto view = std::make_shared<ImageView>();
        Loaded loaded;
        load(view, url, loaded);
        ASSERT_TRUE(waitFor(loaded));
        EXPECT_TRUE(loaded.image);
        EXPECT_EQ(server.requestCount(path), 1u);
    }
    EXPECT_TRUE(testsupport::nothingOutsideTouched()) << "only the names inside the data root are set aside";
}

// A cached picture linked in from elsewhere is a picture like another: read
// through the link, never fetched again.
TEST_F(PixwellImageLoaderTest, ACachedFileThatIsALinkToARegularFileIsRead) {
    auto& cache = manager().imageCache();
    const std::string path = imagePath("linked", "small");
    const auto url = server.url(path);
    auto view = std::make_shared<ImageView>();
    Loaded loaded;
    load(view, url, loaded);
    ASSERT_TRUE(waitFor(loaded));
    const auto file = cache.cachePathForKey(url);
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::is_regular_file(file); }));
    ASSERT_FALSE(testsupport::linkToOutside(file).empty());
    cache.clearMemory();
    EXPECT_NE(cache.imageFromDiskCache(url), nullptr);
    EXPECT_TRUE(std::filesystem::is_symlink(file)) << "the link was set aside";
    EXPECT_EQ(server.requestCount(path), 1u);
}
