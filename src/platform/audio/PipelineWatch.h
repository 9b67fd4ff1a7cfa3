#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/audio/OggStreamCount.h"

typedef void* gpointer;
typedef struct _GClosure GClosure;

namespace platform {

// What the pipeline's own threads count for a stream: the bytes its source
// reads and the Ogg streams the song opens. It is a block of its own, not
// part of the player, because GStreamer runs the probes and signal handlers
// that read it on its threads and ends them in an order only it knows. The
// player and every probe or handler hold a reference each and let it go
// when they end (a destroy notify for GStreamer's), so the block lives until
// the last of them, whichever thread that is on. Each reference is taken and
// let go with acquire and release ordering, and a probe holds one more while
// it runs: what one thread wrote in the block is seen by the next, and by
// the one that frees it, through the count itself. A new block is published
// through one atomic that every probe and handler reads first, so that its
// making is seen by GStreamer's threads without relying on GStreamer's own
// locks to carry it.
class PipelineWatch {
public:
    PipelineWatch(const PipelineWatch&) = delete;
    PipelineWatch& operator=(const PipelineWatch&) = delete;

    // A new block, with the caller's reference.
    static PipelineWatch* make(std::int64_t maxBytes, std::size_t maxOggStreams);
    // Another reference, for a probe or a handler to hold.
    PipelineWatch* retain();
    // Lets one reference go (a GDestroyNotify and a GClosureNotify).
    static void release(gpointer watch);
    static void releaseClosure(gpointer watch, GClosure*);

    // Counts bytes the source read; false once they passed the limit.
    bool countBytes(std::int64_t bytes);
    // A read pulled from the source up to `end` in its file: the file is
    // read once however often its puller asks for a range again, so what
    // counts is how far into it the reads reached; false once one reached
    // past the limit.
    bool reachBytes(std::int64_t end);
    // True the first time only: who tells the player the limit was passed.
    bool firstPastByteLimit() { return !pastByteLimit_.exchange(true); }
    // The demuxer's next read; false once the song opened too many streams.
    bool readOgg(const std::uint8_t* data, std::size_t size, std::uint64_t offset, bool pulled);
    // Whether the demuxer's pulled reads have reached a second link (OggStreamCount::anotherLinkBegun).
    bool oggAnotherLinkBegun();
    bool firstPastStreamLimit() { return !pastStreamLimit_.exchange(true); }
    // A read of the demuxer's answered with a refusal; how many were.
    void countRefusedRead() { refusedReads_.fetch_add(1); }
    std::size_t refusedReads() const { return refusedReads_.load(); }
    std::size_t maxStreams() const { return maxStreams_; }

    // A reference held for as long as a probe or a handler runs.
    class Use {
    public:
        explicit Use(gpointer watch) : watch_(acquired(watch)->retain()) {}
        ~Use() { release(watch_); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        PipelineWatch* operator->() const { return watch_; }

    private:
        static PipelineWatch* acquired(gpointer watch) {
            published_.load(std::memory_order_acquire);
            return static_cast<PipelineWatch*>(watch);
        }
        PipelineWatch* watch_;
    };

private:
    PipelineWatch(std::int64_t maxBytes, std::size_t maxOggStreams)
        : maxBytes_(maxBytes), maxStreams_(maxOggStreams), ogg_(maxOggStreams) {}

    static std::atomic<unsigned long> published_;
    std::atomic<long> references_{1};
    const std::int64_t maxBytes_;
    const std::size_t maxStreams_;
    std::atomic<std::int64_t> bytesRead_{0};
    std::atomic<std::int64_t> furthestRead_{0};
    std::atomic<bool> pastByteLimit_{false};
    std::mutex oggMutex_;  // the demuxer's reads may come on one thread, then on another
    OggStreamCount ogg_;
    std::atomic<bool> pastStreamLimit_{false};
    std::atomic<std::size_t> refusedReads_{0};
};

// The owner's reference, let go when it ends.
class PipelineWatchRef {
public:
    explicit PipelineWatchRef(PipelineWatch* watch) : watch_(watch) {}
    ~PipelineWatchRef() { PipelineWatch::release(watch_); }
    PipelineWatchRef(const PipelineWatchRef&) = delete;
    PipelineWatchRef& operator=(const PipelineWatchRef&) = delete;
    PipelineWatch* get() const { return watch_; }

private:
    PipelineWatch* watch_;
};

}  // namespace platform
