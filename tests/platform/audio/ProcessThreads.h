#pragma once

#include <cstddef>
#include <filesystem>
#include <system_error>

namespace audiotest {

// How many threads the process runs now.
inline std::size_t threadsNow() {
    std::size_t count = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

}  // namespace audiotest
