#include <gtest/gtest.h>

#include "shell/AreaWiring.h"

namespace {

// A test program over the areas starts as the program does: the shell wires
// the areas' seams once, before the first test; tests replace entries for a
// scope (support/ScopedServices.h).
class WiredAreas : public ::testing::Environment {
public:
    void SetUp() override { AreaWiring::install(); }
};

// GoogleTest owns the environments it is given.
[[maybe_unused]] const auto* const wiredAreas = ::testing::AddGlobalTestEnvironment(new WiredAreas);

}  // namespace
