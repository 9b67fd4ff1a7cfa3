#pragma once

#include <string>

namespace platform {

// An error as the program hands it around: a domain, a code and a text that
// can be shown to the user.
struct Error {
    std::string domain;
    long code = 0;
    std::string localizedDescription;
};

}  // namespace platform
