/*
 * Plays a raw PCM clip file through one output queue at a time. createQueueForFile opens the file
 * and makes the queue, start fills the first buffers and starts it, and the queue's fill callback
 * keeps reading through fillBuffer until the file runs out. Each queue gets a new serial captured
 * by its callbacks, so calls from a replaced queue never touch the current one; only its stop is
 * still posted, under its own serial. disposeQueue drops the queue and, when asked, closes the
 * file.
 */
#include "recognition/AQPlayer.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/audio/AudioDevices.h"
#include "platform/foundation/NotificationCenter.h"

std::shared_ptr<AQPlayer> AQPlayer::make() { return std::make_shared<AQPlayer>(Private{}); }

AQPlayer::~AQPlayer() { disposeQueue(true); }

// "Error: <step> (<status>)", the status as four printable characters in
// quotes when it is a four-character code, else in decimal or hexadecimal.
void AQPlayer::report(const char* step, int status) {
    char text[20];
    // Bytes are taken highest first, so the first printed character is the status's top byte; a
    // status of 1 gives bytes 0,0,0,1, none printable, so it prints as "1".
    auto u = static_cast<std::uint32_t>(status);
    unsigned char c[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                          static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    // Twenty bytes hold every form: quoted four characters, a decimal within ±199999, or "0x" with
    // up to eight hex digits.
    if (std::isprint(c[0]) && std::isprint(c[1]) && std::isprint(c[2]) && std::isprint(c[3]))
        std::snprintf(text, sizeof text, "'%c%c%c%c'", c[0], c[1], c[2], c[3]);
    else if (status > -200000 && status < 200000)
        std::snprintf(text, sizeof text, "%d", status);
    else
        std::snprintf(text, sizeof text, "0x%x", u);
    std::fprintf(stderr, "Error: %s (%s)\n", step, text);
}

bool AQPlayer::createQueueForFile(const std::filesystem::path& path) {
    if (!file_) {
        // A clip decoded and stored before: only a regular file, never
        // through a link; opening a FIFO would wait for a writer.
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
            file_ = std::fopen(path.c_str(), "rb");
        if (!file_) {
            report("AudioFileOpen failed", -43);  // file not found
            return false;
        }
        path_ = path;
    }
    output_ = platform::AudioDevices::shared().makePcmOutput();
    if (!output_) {
        report("AudioQueueNew failed", -1);
        return false;
    }
    // Counted before the handlers are set, so both capture this queue's number.
    std::uint64_t serial = ++serial_;
    std::weak_ptr<AQPlayer> weak = weak_from_this();
    auto* queue = output_.get();
    // Callbacks of a queue that has since been replaced are ignored.
    output_->setHandlers(
        [weak, queue] {
            // The raw pointer is compared with the current queue, so a fill request from a
            // disposed queue reads nothing from the file.
            if (auto self = weak.lock(); self && self->output_.get() == queue) self->fillBuffer();
        },
        [weak, queue, serial](bool running) {
            auto self = weak.lock();
            if (!self) return;
            // A stop from a replaced queue is still posted, under its old serial, so the manager
            // can tell it from the current clip's end.
            if (self->output_.get() == queue) self->runningChanged(running);
            else if (!running)
                platform::NotificationCenter::defaultCenter().post(kPlaybackQueueStoppedNotification, nullptr,
                                                                   {{"queue", serial}});
        });
    output_->setVolume(1.0f);
    return true;
}

void AQPlayer::fillBuffer() {
    if (done_ || !output_ || !file_) return;
    std::string buffer(kBufferBytes, '\0');
    std::size_t read = std::fread(buffer.data(), 1, kBufferBytes, file_);
    // packet_ counts 16-bit samples: a full 4096-byte read adds 2048.
    if (read > 1) {
        buffer.resize(read);
        output_->enqueue(std::move(buffer));
        packet_ += std::int64_t(read / 2);
    } else {
        // A lone trailing byte is no sample: the clip ends here.
        done_ = true;
        if (output_->isRunning()) output_->stop(false);  // else start() does it once running
    }
}

void AQPlayer::runningChanged(bool running) {
    running_ = running;
    if (!running)
        platform::NotificationCenter::defaultCenter().post(kPlaybackQueueStoppedNotification, nullptr,
                                                           {{"queue", serial_}});
}

bool AQPlayer::start(bool resume) {
    // After disposeQueue(false) the path is kept, so the queue is made again for the same open
    // file.
    if (!output_ && !path_.empty() && !createQueueForFile(path_)) return false;
    if (!output_) return false;
    done_ = false;
    if (!resume) {
        packet_ = 0;
        if (file_) std::fseek(file_, 0, SEEK_SET);
        // A clip shorter than the buffers sets done_ here, which is why the stop after starting is
        // needed.
        for (int i = 0; i < kBufferCount; ++i) fillBuffer();
    }
    if (!output_->start()) {
        report("AudioQueueStart failed", -1);
        return false;
    }
    running_ = true;
    if (done_) output_->stop(false);  // the file ended while the buffers were filled
    return true;
}

void AQPlayer::stop() {
    done_ = true;
    if (output_) output_->stop(true);
}

void AQPlayer::pause() {
    if (output_) output_->pause();
}

void AQPlayer::disposeQueue(bool closeFile) {
    if (output_) {
        // output_ is empty while the old queue stops, so its running callback takes the stale
        // branch and posts its own serial.
        auto old = std::move(output_);
        old->stop(true);
        running_ = false;
    }
    if (closeFile) {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        path_.clear();
    }
}

double AQPlayer::currentTime() const {
    if (!output_) return 0;
    auto samples = output_->currentSampleTime();
    if (!samples || *samples < 0) return 0;
    // Samples played divided by the platform sample rate; a missing or negative sample time gives
    // 0.
    return double(*samples) / platform::kAudioSampleRate;
}
