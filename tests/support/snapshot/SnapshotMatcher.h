#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ui/View.h"

namespace testsupport {

// Draws view (laid out, at its own size and the given scale) and compares
// it pixel by pixel with <referenceDir>/<name>.png: a channel may be
// off by a little (font hinting, anti-aliasing), and a small share of pixels
// may differ more. On a mismatch the drawn PNG is written to the test's
// temporary folder and named in the failure. With ZORVEK_UPDATE_SNAPSHOTS=1
// set, a missing or different reference is (re)written instead.
::testing::AssertionResult matchesSnapshot(platform::View& view, const std::filesystem::path& referenceDir,
                                           const std::string& name, double scale = 1);

}  // namespace testsupport
