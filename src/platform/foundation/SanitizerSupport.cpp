#include "platform/foundation/SanitizerSupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1
#endif
#if __has_feature(thread_sanitizer) && !defined(__SANITIZE_THREAD__)
#define __SANITIZE_THREAD__ 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#ifndef ZORVEK_SANITIZER_SUPPRESSIONS
#define ZORVEK_SANITIZER_SUPPRESSIONS "tests/sanitizers"
#endif

// Default options built into sanitizer builds, so every test program and
// the program itself pick up the committed suppressions (findings inside
// fontconfig, GLib and GStreamer's own threads only) and fail on the first
// report. Options in the environment still override these.
//
// Allocation stacks are unwound in full (fast_unwind_on_malloc=0): GLib and
// GStreamer keep no frame pointers, so the fast unwinder ends every stack
// through them at their allocator, and a leak of ours (a g_strdup result we
// lose) would look like one of the library's own. The leak suppressions need
// the frames above the allocator to tell the two apart.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0:fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_options() {
    return "suppressions=" ZORVEK_SANITIZER_SUPPRESSIONS "/lsan.supp:print_suppressions=0";
}
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1:exitcode=66";
}
#endif

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() {
    return "suppressions=" ZORVEK_SANITIZER_SUPPRESSIONS
           "/tsan.supp:halt_on_error=1:exitcode=66:second_deadlock_stack=1:print_suppressions=0";
}
#endif

namespace platform::sanitizer {

bool leaksFound() {
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

}  // namespace platform::sanitizer
