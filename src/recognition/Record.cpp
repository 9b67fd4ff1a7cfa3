#include "recognition/Record.h"

#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioSession.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// How many chunks this thread is handing on right now. Whatever the chunk's
// journey releases (even the last reference to the engine, and with it this
// Record) is released on the capture thread, which must not destroy its own
// capture.
thread_local int tlsDeliveries = 0;

struct DeliveryScope {
    DeliveryScope() { ++tlsDeliveries; }
    ~DeliveryScope() { --tlsDeliveries; }
};

}  // namespace

Record::Record(Handlers handlers) : Record(std::move(handlers), platform::AudioDevices::shared().makeCaptureSource()) {}

Record::Record(Handlers handlers, std::shared_ptr<platform::CaptureSource> source)
    : handlers_(std::move(handlers)), source_(std::move(source)), run_(std::make_shared<std::atomic<bool>>(true)) {}

Record::~Record() {
    run_->store(false);
    if (!source_) return;
    source_->stop();
    // On the capture thread the stop only asks the loop to end; the capture
    // is let go on another thread, which can wait for this one.
    if (tlsDeliveries > 0) platform::DispatchQueue::global()->async([source = std::move(source_)] {});
}

void Record::start() {
    auto& session = platform::AudioSession::sharedInstance();
    platform::AudioSession::Options mix;
    mix.mixWithOthers = true;
    session.setCategory(platform::AudioSession::Category::PlayAndRecord, mix);
    session.overrideOutputToSpeaker(true);

    // The capture thread may outlive a chunk's journey through this object
    // only while run_ is set; the destructor clears it before stopping.
    std::weak_ptr<std::atomic<bool>> run = run_;
    auto onData = handlers_.onData;
    auto isRecording = handlers_.isRecording;
    auto onChunk = [run, onData, isRecording](const std::uint8_t* bytes, std::size_t length) {
        auto running = run.lock();
        if (!running || !running->load() || length == 0) return;  // an empty buffer is left out
        bool notRecording = isRecording ? !isRecording() : false;
        DeliveryScope delivering;
        if (onData) onData(bytes, length, notRecording);
    };
    auto onError = handlers_.onError;
    bool started = source_ && source_->start(onChunk, [onError](const std::string&) {
        // A device lost mid-run: the engine learns of it the same way.
        if (onError) onError(kStartFailedMessage);
    });
    if (!started && onError) onError(kStartFailedMessage);
    if (source_) source_->setMeteringEnabled(true);
}

void Record::stop() {
    if (source_) source_->stop();
}

float Record::getAveragePower() const { return source_ ? source_->averagePowerDb() : platform::kSilenceDb; }

bool Record::isRunning() const { return source_ && source_->isRunning(); }
