#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace testsupport {

// Bytes the C library's allocator holds for the program now, in its arena
// (blocks it maps apart are left out).
inline std::size_t heapInUse() { return mallinfo2().uordblks; }

// Whether heapInUse() measures anything in this process: under a sanitizer
// the allocator is the sanitizer's own and the C library's figures stay 0,
// so a test that bounds a charge by the heap has nothing to compare with.
// Found by allocating a block the arena must hold and seeing the figure move.
inline bool heapIsMeasured() {
    constexpr std::size_t kProbe = 64 * 1024;  // below the size the allocator maps apart
    const std::size_t before = heapInUse();
    void* probe = std::malloc(kProbe);
    if (!probe) return false;
    std::memset(probe, 1, kProbe);
    const std::size_t during = heapInUse();
    std::free(probe);
    return during >= before + kProbe;
}

}  // namespace testsupport
