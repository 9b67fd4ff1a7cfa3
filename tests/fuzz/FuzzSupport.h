#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Helpers shared by the fuzz targets. Each target defines
// LLVMFuzzerTestOneInput; it is built either as a libFuzzer program (clang,
// scripts/fuzz) or linked with FuzzReplayMain.cpp into a plain program that
// replays the committed corpus (CTest).
namespace fuzzsupport {

inline std::string_view bytesOf(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A private data root for the process, set up once: a manual clock on the
// main run loop and the platform's directories under a fresh temporary
// folder, so loaders read and write only there.
const std::filesystem::path& dataRoot();

// Removes the data root when one was made.
void removeDataRoot();

// Writes bytes to path, replacing what was there.
void writeBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace fuzzsupport
