#pragma once

#include <cstddef>
#include <string>

#include "platform/net/ExchangeInFlight.h"
#include "standin/StandinServer.h"

namespace testsupport {

// Whether n requests to path have come to the stand-in and the program has
// handled every answer it had on its way from there: answered by the stand-in
// is not yet handled, which happens on the main loop (pump it while waiting).
inline bool answersHandled(const standin::StandinServer& server, const std::string& path, std::size_t n = 1) {
    return server.requestCount(path) >= n && platform::ExchangeInFlight::count(server.url(path)) == 0;
}

}  // namespace testsupport
