#include "player/LyricLoader.h"

#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "common/VLError.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace {

double now() { return platform::RunLoop::main().clock()->secondsSince1970(); }

}  // namespace

LyricLoader::~LyricLoader() {
    std::lock_guard guard(mutex_);
    if (lrcOperation_) lrcOperation_->cancel();
}

void LyricLoader::loadLyric(const std::optional<std::string>& md5sum) {
    if (!md5sum) {
        if (auto d = delegate()) d->onLyricLoadFailed(VLError::errorWithCode(VLError::InvalidLyricKey));
        return;
    }
    startTime_ = now();
    uint64_t generation;
    {
        std::lock_guard guard(mutex_);
        generation = ++generation_;
    }
    auto self = shared_from_this();
    platform::DispatchQueue::global()->async(
        [self, key = *md5sum, generation] { self->loadOnBackground(key, generation); });
}

void LyricLoader::loadOnBackground(std::string md5sum, uint64_t generation) {
    executing_ = true;
    auto store = cache();
    if (store && store->hasCacheForKey(md5sum)) {
        finish(store->stringForKey(md5sum), std::nullopt, generation);
        return;
    }
    std::string url = AppSettings::webApiUrl(kLyricsPath) + "?" + HttpUtils::queryString({{"md5", md5sum}});
    auto self = shared_from_this();
    std::lock_guard guard(mutex_);
    // A newer load has started meanwhile: it owns the request now.
    if (generation != generation_) return;
    if (auto running = std::exchange(lrcOperation_, nullptr)) running->cancel();
    lrcOperation_ = HttpUtils::doGetString(
        url,
        [self, generation, md5sum](const std::string& text) {
            {
                std::lock_guard guard(self->mutex_);
                if (generation != self->generation_) return;
                self->lrcOperation_.reset();
            }
            self->finish(text, md5sum, generation);
        },
        [self, generation](const platform::Error& error) {
            {
                std::lock_guard guard(self->mutex_);
                // Abandoned requests report nothing.
                if (generation != self->generation_) return;
                self->lrcOperation_.reset();
            }
            self->fail(error);
        });
}

void LyricLoader::cancelLoader() {
    std::lock_guard guard(mutex_);
    ++generation_;
    if (auto running = std::exchange(lrcOperation_, nullptr)) running->cancel();
    // A lyric being read reports nothing either.
    executing_ = false;
}

void LyricLoader::finish(std::optional<std::string> text, std::optional<std::string> cacheKey, uint64_t generation) {
    // A lyric is an outside text of up to the answer's bound: it is read on a
    // worker, never on the main thread, whichever thread its bytes came on.
    auto self = shared_from_this();
    platform::DispatchQueue::global()->async([self, text = std::move(text), cacheKey = std::move(cacheKey),
                                              generation] {
        if (self->readObserver_) self->readObserver_();
        auto item = std::make_shared<LyricItem>(text ? LyricItem::parseLyric(*text) : LyricItem());
        const bool hasLines = item->lrcArray && !item->lrcArray->empty();
        if (hasLines && cacheKey)
            if (auto store = self->cache()) store->setString(*text, *cacheKey);
        // No lyric: the placeholder is reported as a completed load, never cached.
        if (!hasLines) item = std::make_shared<LyricItem>(LyricItem::placeholder());
        platform::DispatchQueue::main()->async([self, item, hasLines, generation] {
            {
                // A newer load or a cancel came while this one was read: its
                // answer is moot.
                std::lock_guard guard(self->mutex_);
                if (generation != self->generation_) return;
            }
            self->executing_ = false;
            if (hasLines) item->timeCostOnLoading = now() - self->startTime_.load();
            if (auto d = self->delegate()) d->onLyricLoadCompleted(item);
        });
    });
}

void LyricLoader::fail(const platform::Error& error) {
    executing_ = false;
    if (auto d = delegate()) d->onLyricLoadFailed(error);
}
