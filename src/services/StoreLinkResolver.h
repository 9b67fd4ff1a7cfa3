#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/HttpClient.h"

// Follows the affiliate link's redirects one hop at a time and hands the
// first address on the store's own host to `onStore`. Only http and https
// hops are followed, at most kMaxHops of them, and the host must equal the
// store's host exactly (a look-alike such as "evilstore.com" for
// "store.com" is only followed, never opened). Answers arrive on the main
// queue; a cancelled resolver reports nothing.
class StoreLinkResolver : public std::enable_shared_from_this<StoreLinkResolver> {
public:
    using Opener = std::function<void(const std::string& url)>;
    static constexpr int kMaxHops = 10;
    static constexpr double kTimeoutSeconds = 30;
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;

    static std::shared_ptr<StoreLinkResolver> start(const std::string& url, std::string storeHost, Opener onStore);
    void cancel();

    // The address the last redirect pointed to ("" before any).
    const std::string& lastRedirect() const { return lastRedirect_; }
    bool isFinished() const { return finished_; }
    int hops() const { return hops_; }

    // The lower-cased host of an http or https address; nullopt otherwise.
    static std::optional<std::string> hostOf(const std::string& url);
    static bool isStoreAddress(const std::string& url, const std::string& storeHost);
    // A Location value made absolute against the address it came from.
    static std::optional<std::string> resolveLocation(const std::string& base, const std::string& location);

    struct Private {};
    StoreLinkResolver(Private, std::string storeHost, Opener onStore);

private:
    void request(const std::string& url);
    void onResult(const std::string& url, const platform::HttpResult& result);

    std::string storeHost_;
    Opener onStore_;
    std::shared_ptr<platform::HttpRequest> running_;
    std::string lastRedirect_;
    int hops_ = 0;
    bool finished_ = false;
    bool cancelled_ = false;
};
