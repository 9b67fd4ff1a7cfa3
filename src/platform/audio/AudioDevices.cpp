/*
 * Hands out the process-wide factory for capture sources and PCM outputs. Each make call copies
 * the installed maker under the mutex and then calls it outside the lock, so a maker that itself
 * calls back into the factory does not block. With no maker installed, creation falls back to the
 * capture-file setting or the default device.
 */
#include "platform/audio/AudioDevices.h"

#include "platform/audio/GstCaptureSource.h"
#include "platform/audio/GstPcmOutput.h"
#include "platform/foundation/Settings.h"

namespace platform {

AudioDevices& AudioDevices::shared() {
    static AudioDevices devices;
    return devices;
}

std::shared_ptr<CaptureSource> AudioDevices::makeCaptureSource() {
    CaptureMaker maker;
    {
        std::lock_guard lock(mutex_);
        maker = captureMaker_;
    }
    if (maker) return maker();
    // An empty setting means no file was named, so capture goes to the default input device.
    std::string file = Settings::shared().string(kCaptureFileSetting);
    if (!file.empty()) return GstCaptureSource::file(file, true);
    return GstCaptureSource::device();
}

std::shared_ptr<PcmOutput> AudioDevices::makePcmOutput() {
    OutputMaker maker;
    {
        std::lock_guard lock(mutex_);
        maker = outputMaker_;
    }
    if (maker) return maker();
    return GstPcmOutput::make();
}

void AudioDevices::setCaptureMaker(CaptureMaker maker) {
    std::lock_guard lock(mutex_);
    captureMaker_ = std::move(maker);
}

void AudioDevices::setOutputMaker(OutputMaker maker) {
    std::lock_guard lock(mutex_);
    outputMaker_ = std::move(maker);
}

void AudioDevices::reset() {
    std::lock_guard lock(mutex_);
    captureMaker_ = nullptr;
    outputMaker_ = nullptr;
}

}  // namespace platform
