#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/PixwellImageCache.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "support/OneColourPictures.h"
#include "support/PlatformTest.h"

using platform::Image;

namespace {

class PixwellImageCacheTest : public testsupport::PlatformTest {};

// What the images still served from memory cost, asked of each address.
std::size_t costInMemory(PixwellImageCache& cache, const std::vector<std::string>& keys) {
    std::size_t total = 0;
    for (const auto& key : keys)
        if (auto image = cache.imageFromMemoryCache(key)) total += platform::memoryCost(*image);
    return total;
}

}  // namespace

// A picture's cost counts its pixels as decoded, not its few encoded bytes:
// a one-colour PNG of a megapixel is a few kilobytes and four megabytes drawn.
TEST_F(PixwellImageCacheTest, APicturesCostIsItsBytesAndItsDecodedPixels) {
    const std::string png = testsupport::pngOf(1000, 1000, 0x336699ff);
    auto image = Image::fromData(png);
    ASSERT_TRUE(image);
    EXPECT_GE(platform::memoryCost(*image), 4'000'000u + png.size());
    EXPECT_LT(platform::memoryCost(*image), 4'000'000u + png.size() + 1024);
    // Past the decoded budget a picture is decoded smaller, and costs that.
    auto huge = Image::fromData(testsupport::pngOf(3000, 3000, 0x336699ff));
    ASSERT_TRUE(huge);
    EXPECT_LE(platform::memoryCost(*huge), platform::kMaxDecodedPixels * 4 + 200'000);
    EXPECT_EQ(platform::memoryCost(*Image::solid({10, 10}, {})), sizeof(Image));
}

// Distinct pictures of a megapixel each, as a long run of lists brings them:
// the memory cache holds no more than its bound in bytes whatever the count
// allows, keeps the most recent, and serves the rest no longer from memory.
TEST_F(PixwellImageCacheTest, TheMemoryCacheStaysWithinItsByteBoundAfterManyDistinctPictures) {
    PixwellImageCache cache;
    const std::string png = testsupport::pngOf(1000, 1000, 0x336699ff);
    std::vector<std::string> keys;
    for (int i = 0; i < 60; ++i) {
        keys.push_back("http://127.0.0.1/picture/" + std::to_string(i));
        cache.storeImage(Image::fromData(png), png, keys.back(), false);
        ASSERT_LE(costInMemory(cache, keys), PixwellImageCache::kDefaultMaxMemoryBytes) << "after " << i + 1;
    }
    EXPECT_LE(cache.memoryBytes(), PixwellImageCache::kDefaultMaxMemoryBytes);
    EXPECT_EQ(cache.memoryBytes(), costInMemory(cache, keys));
    EXPECT_GE(cache.memoryCount(), 7u) << "the bound keeps what fits";
    EXPECT_TRUE(cache.imageFromMemoryCache(keys.back()));
    EXPECT_FALSE(cache.imageFromMemoryCache(keys.front()));
    // Small covers are many to a megabyte: the count still bounds them.
    const std::string cover = testsupport::pngOf(240, 240, 0x993366ff);
    for (int i = 0; i < 150; ++i) cache.storeImage(Image::fromData(cover), cover, "cover/" + std::to_string(i), false);
    EXPECT_EQ(cache.memoryCount(), PixwellImageCache::kDefaultMaxMemoryCount);
    EXPECT_LE(cache.memoryBytes(), PixwellImageCache::kDefaultMaxMemoryBytes);
}

// A picture larger than the whole bound is not kept in memory (it would push
// out everything else), and storing one address again replaces its cost.
TEST_F(PixwellImageCacheTest, APictureLargerThanTheBoundIsNotKeptAndAReplacedOneIsCountedOnce) {
    PixwellImageCache cache;
    cache.setMaxMemoryBytes(3'000'000);
    const std::string small = testsupport::pngOf(300, 300, 0x336699ff);
    cache.storeImage(Image::fromData(small), small, "small", false);
    const std::size_t one = cache.memoryBytes();
    EXPECT_GT(one, 360'000u);
    cache.storeImage(Image::fromData(small), small, "small", false);
    EXPECT_EQ(cache.memoryBytes(), one);
    const std::string large = testsupport::pngOf(1000, 1000, 0x336699ff);
    cache.storeImage(Image::fromData(large), large, "large", false);
    EXPECT_FALSE(cache.imageFromMemoryCache("large"));
    EXPECT_TRUE(cache.imageFromMemoryCache("small"));
    cache.removeImageForKey("small");
    cache.waitForDiskWork();
    EXPECT_EQ(cache.memoryBytes(), 0u);
    EXPECT_EQ(cache.memoryCount(), 0u);
}
