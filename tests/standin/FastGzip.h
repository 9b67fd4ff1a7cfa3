#pragma once

#include <optional>
#include <string>

namespace standin {

// The bytes in gzip form at zlib's quickest level; nullopt when zlib fails.
std::optional<std::string> fastGzip(const std::string& bytes);

}  // namespace standin
