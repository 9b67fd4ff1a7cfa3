/*
 * Follows an address's redirects one request at a time, with automatic redirects off. It stops
 * when a hop lands on the store host, and hands that address to the opener. onResult reads each
 * Location header and resolves it against the address it came from. It then opens it, stops, or
 * sends the next request. cancel and the result callback share cancelled_, finished_ and running_.
 */
#include "services/StoreLinkResolver.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string text) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// "scheme" and "authority" of an http or https address, the scheme lower-cased.
std::optional<std::pair<std::string, std::string>> schemeAndAuthority(const std::string& url) {
    auto sep = url.find("://");
    if (sep == std::string::npos) return std::nullopt;
    std::string scheme = lower(url.substr(0, sep));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    auto rest = url.substr(sep + 3);
    auto end = rest.find_first_of("/?#");
    return std::make_pair(scheme, rest.substr(0, end));
}

}  // namespace

std::shared_ptr<StoreLinkResolver> StoreLinkResolver::start(const std::string& url, std::string storeHost,
                                                            Opener onStore) {
    auto resolver = std::make_shared<StoreLinkResolver>(Private{}, std::move(storeHost), std::move(onStore));
    resolver->request(url);
    return resolver;
}

StoreLinkResolver::StoreLinkResolver(Private, std::string storeHost, Opener onStore)
    : storeHost_(lower(std::move(storeHost))), onStore_(std::move(onStore)) {}

void StoreLinkResolver::cancel() {
    // finished_ is set too, so a cancelled resolver reads as done; a late answer returns early on
    // cancelled_.
    cancelled_ = true;
    finished_ = true;
    if (running_) running_->cancel();
    running_.reset();
}

std::optional<std::string> StoreLinkResolver::hostOf(const std::string& url) {
    auto parts = schemeAndAuthority(url);
    if (!parts) return std::nullopt;
    std::string authority = parts->second;
    auto at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    std::string host;
    // A bracketed IPv6 literal keeps its brackets and loses any port after the ']'.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (host.empty()) return std::nullopt;
    return lower(host);
}

bool StoreLinkResolver::isStoreAddress(const std::string& url, const std::string& storeHost) {
    if (storeHost.empty()) return false;
    auto host = hostOf(url);
    return host && *host == lower(storeHost);
}

std::optional<std::string> StoreLinkResolver::resolveLocation(const std::string& base, const std::string& location) {
    if (location.empty()) return std::nullopt;
    // An absolute Location is kept only when it is an http or https address with a host.
    if (location.find("://") != std::string::npos) {
        if (!hostOf(location)) return std::nullopt;
        return location;
    }
    auto parts = schemeAndAuthority(base);
    if (!parts) return std::nullopt;
    if (location.rfind("//", 0) == 0) return parts->first + ":" + location;
    if (location.front() == '/') return parts->first + "://" + parts->second + location;
    return std::nullopt;  // relative paths are not used by the link services
}

void StoreLinkResolver::request(const std::string& url) {
    platform::HttpRequestSpec spec;
    spec.url = url;
    // Each hop's Location must be checked against the store host before it is loaded, so redirects
    // are not followed automatically.
    spec.followRedirects = false;
    spec.timeout = platform::seconds(kTimeoutSeconds);
    // Only the redirect's headers are read; a body is an error page at most.
    spec.maxBodyBytes = kMaxBodyBytes;
    std::weak_ptr<StoreLinkResolver> weak = weak_from_this();
    // The callback holds the resolver weakly, so the owner must keep the pointer from start for
    // the chain to go on.
    running_ = platform::HttpClient::shared()->send(spec, [weak, url](platform::HttpResult result) {
        if (auto self = weak.lock()) self->onResult(url, result);
    });
}

void StoreLinkResolver::onResult(const std::string& url, const platform::HttpResult& result) {
    running_.reset();
    if (cancelled_) return;
    finished_ = true;
    if (!result.response) return;
    const auto& response = *result.response;
    // Only a 3xx answer with a Location header continues; otherwise the chain ends with finished_
    // true.
    if (response.status < 300 || response.status > 399) return;
    auto location = response.headers.find("location");
    if (location == response.headers.end()) return;
    auto next = resolveLocation(url, location->second);
    if (!next) return;
    lastRedirect_ = *next;
    // hops_ counts every redirect taken, the store one included.
    ++hops_;
    if (isStoreAddress(*next, storeHost_)) {
        if (onStore_) onStore_(*next);
        return;
    }
    // After kMaxHops redirects the chain stops unresolved, with finished_ left true.
    if (hops_ >= kMaxHops) return;
    // Cleared again, since the chain goes on with a new request.
    finished_ = false;
    request(*next);
}
