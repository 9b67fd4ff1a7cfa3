#include "platform/net/HttpScheme.h"

#include <algorithm>
#include <cctype>

namespace platform {

bool hasHttpScheme(const std::string& url) {
    std::string head = url.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

}  // namespace platform
