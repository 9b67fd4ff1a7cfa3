#pragma once

namespace platform::textlayout {

// Every thread that measures or draws text holds this for the call (the
// renderer for a whole frame), so one thread at a time is in the text
// libraries. Each thread keeps its own Pango font map, but under them the
// drawing library keeps one cache of sized fonts and their glyphs for the
// whole process, and the version this system runs on can deadlock when two
// threads load glyphs while that cache is full: one evicting another font's
// glyphs waits for that font's lock while holding the cache's lock, which
// the font's holder waits for. The cache also lets go of a font whenever a
// drawing context or a layout drops it, so whatever may release one holds
// this too. Recursive: drawing measures.
class FontCacheLock {
public:
    FontCacheLock();
    ~FontCacheLock();
    FontCacheLock(const FontCacheLock&) = delete;
    FontCacheLock& operator=(const FontCacheLock&) = delete;

    static bool heldByThisThread();
    // Threads waiting for it now (what tests look at).
    static int waiting();
};

}  // namespace platform::textlayout
