#include <gtest/gtest.h>

#include <glib.h>

#include <cstdint>

#include "platform/foundation/SanitizerSupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The copy's address, scrambled so that no word in memory points at it: the
// leak checker sees it as lost until it is unscrambled and freed.
constexpr std::uintptr_t kScramble = 0x5a5a5a5a5a5a5a5aull;

[[gnu::noinline]] std::uintptr_t lostCopy() {
    return reinterpret_cast<std::uintptr_t>(g_strdup("a string the program forgot to free")) ^ kScramble;
}
#endif

}  // namespace

// The committed suppressions cover the memory GLib keeps for the life of the
// process, not memory it handed to our code: a string from g_strdup that we
// lose is our leak and is reported (the report shows in this test's output).
TEST(LeakSuppressionsTest, AStringGLibHandedUsThatWeLoseIsReported) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "leaks are checked in the address sanitizer build";
#else
    ASSERT_FALSE(platform::sanitizer::leaksFound()) << "a leak was reported before this test made one";
    const std::uintptr_t scrambled = lostCopy();
    const bool reported = platform::sanitizer::leaksFound();
    g_free(reinterpret_cast<char*>(scrambled ^ kScramble));
    EXPECT_TRUE(reported) << "a suppression hides our own leak of a g_strdup result";
#endif
}
