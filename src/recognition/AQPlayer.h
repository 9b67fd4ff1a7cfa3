#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/PcmOutput.h"

// Plays a raw PCM file (8000 Hz mono S16LE) through an output queue of three
// 4096-byte buffers, refilled as each one is played. Used on the main thread
// by the voice-clip manager only.
inline constexpr const char* kPlaybackQueueStoppedNotification = "playbackQueueStopped";
inline constexpr const char* kPlaybackQueueResumedNotification = "playbackQueueResumed";

class AQPlayer : public std::enable_shared_from_this<AQPlayer> {
public:
    static constexpr std::size_t kBufferBytes = 4096;
    static constexpr int kBufferCount = 3;
    static constexpr std::uint32_t kPacketsPerRead = 2048;

    static std::shared_ptr<AQPlayer> make();
    ~AQPlayer();

    // Opens the file (unless one is open) and makes the output queue for it.
    bool createQueueForFile(const std::filesystem::path& path);
    // Unless resuming: from the first packet, filling all three buffers first.
    bool start(bool resume);
    void stop();   // at once; the queue then reports that it stopped
    void pause();
    void disposeQueue(bool closeFile);
    // Seconds played of the current file; 0 without a time line.
    double currentTime() const;

    bool hasQueue() const { return output_ != nullptr; }
    bool isRunning() const { return running_; }
    bool isDone() const { return done_; }
    std::int64_t currentPacket() const { return packet_; }
    const std::filesystem::path& filePath() const { return path_; }
    // Each queue made gets a new number; the stopped notification names it
    // under "queue", so a listener can tell a stale stop from the current one.
    std::uint64_t queueSerial() const { return serial_; }

    struct Private {};
    explicit AQPlayer(Private) {}

private:
    void fillBuffer();  // the output callback
    void runningChanged(bool running);
    static void report(const char* step, int status);

    std::shared_ptr<platform::PcmOutput> output_;
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    std::int64_t packet_ = 0;
    bool running_ = false;
    bool done_ = false;
    std::uint64_t serial_ = 0;
};
