/*
 * Runs pipeline teardowns on one serial worker queue in the order they were handed over, so the
 * calling thread never waits for GStreamer to join threads. A group counts the teardowns forwarded
 * to pipelines' own workers, and waitForPipelineTeardowns first drains the serial queue, then
 * waits on that group, covering both kinds.
 */
#include "platform/audio/PipelineTeardown.h"

#include <gst/gst.h>

#include <memory>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"

namespace platform {

namespace {

std::shared_ptr<DispatchQueue> teardownQueue() {
    static const std::shared_ptr<DispatchQueue> queue = DispatchQueue::serial("audio.pipeline-teardown");
    return queue;
}

// The teardowns handed to pipelines' own workers and not yet done.
DispatchGroup& teardownsOnTheirWorkers() {
    static const auto group = std::make_shared<DispatchGroup>();
    return *group;
}

}  // namespace

void tearDownOnWorker(GstElement* pipeline) {
    if (!pipeline) return;
    teardownQueue()->async([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
}

void waitForPipelineTeardowns() {
    // The empty sync block returns only once every block queued before it has run, including the
    // forwarding step of runTeardownOn.
    teardownQueue()->sync([] {});
    teardownsOnTheirWorkers().wait();
}

void runOnTeardownWorker(std::function<void()> work) { teardownQueue()->async(std::move(work)); }

void runTeardownOn(std::shared_ptr<DispatchQueue> worker, std::function<void()> teardown) {
    // Entered before the handover, so a wait started at any later moment already counts this
    // teardown.
    teardownsOnTheirWorkers().enter();
    teardownQueue()->async([worker = std::move(worker), teardown = std::move(teardown)]() mutable {
        worker->async([teardown = std::move(teardown)] {
            teardown();
            teardownsOnTheirWorkers().leave();
        });
    });
}

}  // namespace platform
