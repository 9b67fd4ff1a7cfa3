#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace standin {

// Reading the files a demo catalogue names.
std::optional<std::string> readDemoFile(const std::filesystem::path& path);
// The file entry[key] names: a plain relative path inside directory, or
// nothing (missing, not a text, absolute, or reaching outside with "..").
std::optional<std::filesystem::path> insideDemoDirectory(const std::filesystem::path& directory,
                                                         const nlohmann::json& entry, const char* key);

}  // namespace standin
