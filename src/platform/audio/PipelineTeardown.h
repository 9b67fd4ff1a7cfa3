#pragma once

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

namespace platform {

class DispatchQueue;

// Brings a pipeline to its NULL state and lets the reference go on a worker
// of its own, in the order they were handed over. Tearing a pipeline down
// joins its streaming threads and frees its elements, which may take long
// (a song that opened many streams): the thread that stops a stream, often
// the main one, never waits for it. The caller hands its own reference over.
void tearDownOnWorker(GstElement* pipeline);

// Returns once every pipeline handed over before the call is torn down
// (a test waits for the teardowns it caused). Never from the worker itself.
void waitForPipelineTeardowns();
// Runs work on the teardown worker, after what was handed over before it
// and before what comes after (a test holds the worker to see who waits).
void runOnTeardownWorker(std::function<void()> work);
// Runs a pipeline's teardown on that pipeline's own worker, handed over by
// the teardown worker in turn but not waited for there: a teardown that
// waits for a busy demuxer holds only its own pipeline, never the next
// song's (which would play on after it was stopped). waitForPipelineTeardowns
// waits for it too.
void runTeardownOn(std::shared_ptr<DispatchQueue> worker, std::function<void()> teardown);

}  // namespace platform
