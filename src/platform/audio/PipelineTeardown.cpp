#include "platform/audio/PipelineTeardown.h"

#include <gst/gst.h>

#include <memory>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

namespace {

std::shared_ptr<DispatchQueue> teardownQueue() {
    static const std::shared_ptr<DispatchQueue> queue = DispatchQueue::serial("audio.pipeline-teardown");
    return queue;
}

}  // namespace

void tearDownOnWorker(GstElement* pipeline) {
    if (!pipeline) return;
    teardownQueue()->async([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
}

void waitForPipelineTeardowns() { teardownQueue()->sync([] {}); }

void runOnTeardownWorker(std::function<void()> work) { teardownQueue()->async(std::move(work)); }

}  // namespace platform
