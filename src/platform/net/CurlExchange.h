#pragma once

#include <functional>
#include <optional>

#include "platform/net/HttpClient.h"

namespace platform {

// One HTTP exchange on its own curl easy handle, run to the end on the
// calling thread. shouldStop is asked every few tens of milliseconds (and
// from curl's progress callback); when it answers an error the transfer is
// aborted and that error is the result.
using StopCheck = std::function<std::optional<HttpError>()>;

HttpResult performExchange(const HttpRequestSpec& spec, const StopCheck& shouldStop);

}  // namespace platform
