#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/CaptureSource.h"

// The microphone of the recognition engine: one per opening. It opens a
// capture source in the recognition format (8000 Hz mono S16LE, chunks of
// 1000 bytes) and hands every chunk on, on the capture thread; it reads the
// input level in dB for the listening animation.
class Record {
public:
    // Where chunks and failures go (the engine routes them to the process-wide
    // recorder state). onData's flag is true when recording is off at that
    // moment (isRecording() false); nobody relies on it.
    struct Handlers {
        std::function<void(const std::uint8_t* bytes, std::size_t length, bool notRecording)> onData;
        std::function<void(const std::string& message)> onError;
        std::function<bool()> isRecording;  // may be empty: taken as recording
    };

    static constexpr std::size_t kFrameSize = 1000;
    // The message sent when the capture cannot start.
    static constexpr const char* kStartFailedMessage = "录音初始化失败";

    // Makes the capture (through platform::AudioDevices) without starting it.
    explicit Record(Handlers handlers);
    explicit Record(Handlers handlers, std::shared_ptr<platform::CaptureSource> source);
    ~Record();  // stops the capture; no chunk is handed on afterwards
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // Sets the audio session to play-and-record mixing with others, routes
    // output to the speaker, starts the capture (on failure sends
    // kStartFailedMessage through onError), then switches metering on.
    void start();
    // Stops the capture at once.
    void stop();
    // The average power of the input in dB (kSilenceDb when nothing measured).
    float getAveragePower() const;
    bool isRunning() const;

private:
    void deliver(const std::uint8_t* bytes, std::size_t length);

    Handlers handlers_;
    std::shared_ptr<platform::CaptureSource> source_;
    std::shared_ptr<std::atomic<bool>> run_;  // chunks are handed on only while set
};
