#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// One exchange of the HTTP client from its start until its completion has
// run (or was dropped unrun), kept by address, so that whoever caused some
// requests can wait until every answer was handled and not merely sent
// (tests do, on the stand-in's paths). Any thread.
class ExchangeInFlight {
public:
    explicit ExchangeInFlight(const std::string& url);
    ~ExchangeInFlight();
    ExchangeInFlight(const ExchangeInFlight&) = delete;
    ExchangeInFlight& operator=(const ExchangeInFlight&) = delete;

    // Exchanges in flight to url, whatever query follows it.
    static std::size_t count(const std::string& url);

private:
    struct Registry;
    static std::shared_ptr<Registry> registry();

    // Held by each exchange, so it outlives static destruction while a
    // worker finishes.
    std::shared_ptr<Registry> registry_;
    std::string url_;
};

}  // namespace platform
