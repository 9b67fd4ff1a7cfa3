#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "recognition/SingletonDelegate.h"

class MeterTable;

// The process-wide recorder state: every captured chunk and capture error
// arrives here and goes on to the one engine that runs the microphone. It
// also carries the device identifier and the start time of the current
// automatic-listening session. Created on first use, never destroyed.
class RecordSingleton {
public:
    static std::shared_ptr<RecordSingleton> getInstance();

    // Passes the chunk to the delegate, when one is set (capture thread).
    void getData(const std::uint8_t* bytes, std::size_t length, bool flag);
    // Passes the message to the delegate, when one is set.
    void getError(const std::string& message);
    // The level in dB as 0..1 for the listening animation; 0 while not
    // recording.
    float getVolume(float decibels);

    bool isRecording() const { return isRecording_.load(); }
    void setIsRecording(bool recording) { isRecording_.store(recording); }
    // Marks the microphone taken unless it already is; true for the one
    // caller that took it, even when two engines ask at the same moment.
    bool claimRecording() {
        bool expected = false;
        return isRecording_.compare_exchange_strong(expected, true);
    }

    // Not retained: the engine that starts the microphone replaces it.
    std::weak_ptr<SingletonDelegate> delegate() const;
    void setDelegate(std::weak_ptr<SingletonDelegate> delegate);

    // "yyyy-MM-dd HH:mm:ss.SSS", local time; empty before the first session.
    std::string lastTime() const;
    void setLastTime(std::string time);

    // The device identifier (the "uuid_md5sum" value), set at start-up.
    std::string uuid() const;
    void setUuid(std::string uuid);

    struct Private {};
    explicit RecordSingleton(Private);
    ~RecordSingleton();

private:
    std::atomic<bool> isRecording_{false};
    mutable std::mutex mutex_;  // guards the fields below
    std::weak_ptr<SingletonDelegate> delegate_;
    std::string lastTime_;
    std::string uuid_;
    std::once_flag meterOnce_;
    std::unique_ptr<MeterTable> meterTable_;
};
