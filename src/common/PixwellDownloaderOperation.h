#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/PixwellOperation.h"
#include "platform/foundation/Error.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "platform/ui/PictureHeader.h"

// One image download: fetches the address of its request and decodes the
// answer into an image. Only http and https addresses are fetched; anything
// else, an answer of status 400 or more, or bytes that are no image fail.
// The exchange's answer and the completion run on the main thread; the
// picture's header is read and its pixels decoded on a global queue between
// the two, so a large picture never holds the main thread.
class PixwellDownloaderOperation : public PixwellOperation {
public:
    using Progress = std::function<void(long long received, long long expected)>;
    using Completed = std::function<void(std::shared_ptr<platform::Image> image, const std::string& data,
                                         std::optional<platform::Error> error, bool finished)>;
    using Cancelled = std::function<void()>;

    PixwellDownloaderOperation(platform::HttpRequestSpec request, unsigned options, Progress progress,
                               Completed completed, Cancelled cancelled);

    // Re-points the request (the resolved album-art address); only before start.
    void changeURL(const std::string& url);
    // The address could not be resolved: the download then fails with error
    // when it starts, without fetching anything.
    void failBeforeStart(platform::Error error);

    // Asked (on a worker) between the scans of the picture's decode: true
    // stops it, and the download ends as cancelled. Set before start.
    void setStopDecoding(platform::StopDecoding stop);
    // Asked on the main thread once a decode stopped because nobody waited:
    // true when still nobody waits (those who had waited were told with the
    // error, and the download ends without telling anyone again); false
    // when a request joined meanwhile, which this download then serves by
    // decoding again. Whether anyone waits is only known there: a request
    // may join at any moment between the decoder's question and this answer.
    // Unset, the download ends as cancelled. Set before start.
    using ReleaseIfUnwanted = std::function<bool(const platform::Error& error)>;
    void setReleaseIfUnwanted(ReleaseIfUnwanted release);

    // Told at each step of a decode that stopped because nobody waited: on
    // the worker as the decode ends, and on the main thread as its answer
    // arrives, the two moments a request may join it. Tests place a join
    // there; set before start.
    enum class DecodeStop { OnWorker, OnMain };
    using DecodeStopObserver = std::function<void(DecodeStop step)>;
    void setDecodeStopObserver(DecodeStopObserver observer);

    std::string url() const;
    unsigned options() const { return options_; }
    void cancel() override;

protected:
    void main() override;

private:
    void received(const platform::HttpResult& result);
    void decoded(std::shared_ptr<platform::Image> image, const std::string& data);
    void decodeOnWorker(std::shared_ptr<const std::string> body);
    void stoppedDecoding(std::shared_ptr<const std::string> body);
    void complete(std::shared_ptr<platform::Image> image, const std::string& data,
                  std::optional<platform::Error> error);

    mutable std::mutex mutex_;
    platform::HttpRequestSpec request_;
    unsigned options_;
    Progress progress_;
    Completed completed_;
    Cancelled cancelled_;
    std::optional<platform::Error> earlyError_;
    std::shared_ptr<platform::HttpRequest> exchange_;
    platform::StopDecoding stopDecoding_;
    ReleaseIfUnwanted releaseIfUnwanted_;
    DecodeStopObserver decodeStopObserver_;
};
