#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/PixwellOperation.h"
#include "platform/foundation/Error.h"
#include "platform/net/HttpClient.h"

// The resolution step of an album-art download: the album-art address of the
// web API answers with a short text, the address of the actual image file.
// This operation fetches that text and hands it over; it never retries.
class PixwellFetchURLOperation : public PixwellOperation {
public:
    // text, or nullopt with an error; finished is always true here.
    using Completed =
        std::function<void(std::optional<std::string> text, std::optional<platform::Error> error, bool finished)>;
    using Cancelled = std::function<void()>;

    static constexpr double kTimeoutSeconds = 5;
    // The answer is one address.
    static constexpr std::size_t kMaxImageAddressAnswerBytes = 16 * 1024;
    static constexpr const char* kFetchFailedText = "fetch image url failed";

    // Answers already fetched, by address: a later resolution of the same
    // address is answered from here without a request (what the platform's
    // URL cache did for these exchanges).
    class AnswerCache {
    public:
        std::optional<std::string> lookup(const std::string& address) const;
        void store(const std::string& address, const std::string& text);
        void clear();

    private:
        mutable std::mutex mutex_;
        std::map<std::string, std::string> answers_;
    };

    PixwellFetchURLOperation(platform::HttpRequestSpec request, Completed completed, Cancelled cancelled,
                             std::shared_ptr<AnswerCache> cache = nullptr);

    const std::string& url() const { return request_.url; }
    // While running: stops the exchange and runs the cancellation callback;
    // no completion follows.
    void cancel() override;

protected:
    void main() override;

private:
    void received(const platform::HttpResult& result);
    void complete(std::optional<std::string> text, std::optional<platform::Error> error);
    void dropCallbacks();

    platform::HttpRequestSpec request_;
    std::shared_ptr<AnswerCache> cache_;
    std::mutex mutex_;
    Completed completed_;
    Cancelled cancelled_;
    std::shared_ptr<platform::HttpRequest> exchange_;
};
