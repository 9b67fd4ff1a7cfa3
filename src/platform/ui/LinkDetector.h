#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/TextField.h"

namespace platform {

// A web address found in text: where it stands (bytes of the UTF-8 text)
// and the address it opens.
struct DetectedLink {
    TextRange range;
    std::string address;
};

// The web addresses in a text, in order: "http://" and "https://" addresses
// (any letter case) and bare "www." addresses, which open as http. Only
// addresses with a host are kept; an address ends at white space, at a
// character outside ASCII, or before trailing punctuation (".", ",", ")", ...).
std::vector<DetectedLink> detectLinks(std::string_view text);

}  // namespace platform
