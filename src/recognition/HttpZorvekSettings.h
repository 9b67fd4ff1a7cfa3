#pragma once

#include <functional>
#include <string>

// Where a recognition session finds its service and how long its result
// request may wait. Each value is read when the session needs it, so a
// configuration fetched during a run applies from the moment it arrives.
struct HttpZorvekSettings {
    // The service's base address when the client is given none.
    std::function<std::string()> defaultDomain;
    // The base address used after a failed start.
    std::function<std::string()> alternateAddress;
    // recordTime - preRecordTime, in seconds.
    std::function<double()> resultWaitSeconds;

    // The application's own values: the configured service address and
    // VLConfig's alternate address and recording lengths.
    static HttpZorvekSettings current();

    // A configured alternate address is a bare host; the session needs a base
    // address, so a host without a scheme is reached over http.
    static std::string baseAddressForHost(const std::string& host);
    // "base" + "/" + path, with the base's trailing slashes dropped so the
    // joined address never holds "//".
    static std::string join(const std::string& base, const std::string& path);
};
