/*
 * Reads the files a demo catalogue names, and checks that a path taken from the catalogue stays
 * inside its directory before anything reads it.
 */
#include "standin/DemoFiles.h"

#include <fstream>
#include <sstream>

namespace standin {

std::optional<std::string> readDemoFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Nothing is returned when the file cannot be opened; an empty file gives an empty string.
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::optional<std::filesystem::path> insideDemoDirectory(const std::filesystem::path& directory,
                                                         const nlohmann::json& entry, const char* key) {
    auto found = entry.find(key);
    if (found == entry.end() || !found->is_string()) return std::nullopt;
    std::filesystem::path relative(found->get<std::string>());
    if (relative.empty() || relative.is_absolute()) return std::nullopt;
    // A ".." part is refused wherever it appears in the path.
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    return directory / relative;
}

}  // namespace standin
