#pragma once

#include <string>

namespace platform {

// Whether url names http or https (the scheme in any case), the only schemes
// the network layer fetches. The stricter test of what a screen may open is
// webaddress::isWeb.
bool hasHttpScheme(const std::string& url);

}  // namespace platform
