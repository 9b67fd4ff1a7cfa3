// The recorded composer's send: checks, the recording's upload and the publish.
#include <algorithm>
#include <vector>

#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"
#include "common/DictionaryAccessors.h"
#include "common/HttpUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf16.h"
#include "recognition/ZorvekRecorderUtils.h"
#include "services/AppServices.h"
#include "kit/VLController.h"
#include "tasks/TaskPublisher.h"
#include "tasks/TaskRequests.h"
#include "tasks/TaskText.h"
#include "tasks/VLTaskDetailViewController.h"
#include "tasks/VLTaskEditViewController.h"

namespace {

// The recording as the upload service takes it: the Speex wrapper's records,
// whole frames only (the encoder is never flushed); nullopt when the file
// cannot be read. The recording is this program's own file, read back as
// outside input: only a regular file no longer than the longest recording
// can be; anything else is set aside (logged) and not sent.
struct Encoded {
    // bytes holds only what the encoder wrote, while rawBytes counts every PCM byte fed in, so
    // rawBytes always ends equal to the file's size even when some blocks produced nothing.
    std::string bytes;
    std::uint64_t rawBytes = 0;
};

// Reads the file, capped at the longest recording, and encodes it block by block with one encoder,
// so samples the encoder holds back carry over into the next block. Any read failure returns
// nullopt, but only a file that is too large or not regular is also moved aside; other failures
// leave the file where it is.
std::optional<Encoded> encodeRecording(const std::filesystem::path& path, std::size_t blockBytes) {
    auto read = platform::readStoredFile(path, ZorvekRecorderUtils::kMaxRecordingBytes);
    if (!read.bytes) {
        if (read.tooLarge || read.notRegular)
            platform::setDamagedFileAside(path, "task recording", read.why(ZorvekRecorderUtils::kMaxRecordingBytes));
        return std::nullopt;
    }
    const std::string& pcm = *read.bytes;
    SpeexWrapper speex;
    speex.encodeInit(SpeexWrapper::kModeNarrowband);
    speex.setQuality(10, 10);
    Encoded encoded;
    // A capacity hint only: the string still grows past it for longer recordings.
    encoded.bytes.reserve(20480);
    std::vector<std::uint8_t> output(blockBytes);
    // The last block may be short: 10000 bytes with 4096-byte blocks are fed as 4096, 4096 and
    // 1808, and rawBytes ends at 10000.
    for (std::size_t offset = 0; offset < pcm.size(); offset += blockBytes) {
        const std::size_t count = std::min(blockBytes, pcm.size() - offset);
        encoded.rawBytes += count;
        // Sized by the encoder's own bound (samples left from the last block
        // included), so a block never overruns it and none is refused.
        output.resize(std::max(output.size(), speex.encodeBound(count, false)));
        int written = speex.encode(pcm.data() + offset, count, output.data(), output.size(), false);
        // A block that fails or yields no whole frame adds nothing, and the loop goes on; if every
        // block does so, the result is empty, which the caller treats like an unreadable file.
        if (written > 0) encoded.bytes.append(reinterpret_cast<const char*>(output.data()), std::size_t(written));
    }
    // An empty file gives an Encoded with no bytes and rawBytes 0, not nullopt.
    return encoded;
}

}  // namespace

// Checks run in a fixed order, and the first one that fails ends the tap with a toast. The
// duration check applies only to a new recording. The text must be longer than 4 UTF-16 units, so
// "abcd" is refused and "abcde" passes, and a character outside the basic plane counts as 2. A
// task type must be chosen, and the user must be logged in.
void VLTaskEditViewController::sendButtonClicked() {
    const std::string text = textField_->text();
    if (!task_ && recordDuration_ < kMinimumSeconds) {
        toastKey("task_recording_duration_limit");
        return;
    }
    if (platform::utf16Length(text) <= 4) {
        toastKey("task_text_limit");
        return;
    }
    if (taskType_ == 0) {
        toastKey("task_choose_type");
        return;
    }
    // Nothing is uploaded or published for nobody: the login screen opens.
    if (!AppServices::shared().currentUser()) {
        AppServices::shared().goToLogin(self());
        return;
    }
    // On Nothing the tap is ignored before the keyboard closes or the waiting window shows.
    // sendStartedAt_ moves only on Send, so a Reread looks for the task against the earlier send's
    // start.
    const auto tap = sendGuard_.tap();
    if (tap == SendGuard::Tap::Nothing) return;
    textField_->resignFirstResponder();
    waiting_.show(view(), tasktext::localized("label_uploading"));
    if (tap == SendGuard::Tap::Send) sendStartedAt_ = platform::RunLoop::main().now();
    // Reread asks whether the lost send arrived. An edited task reuses its own stream, and an
    // earlier upload's recordID_ skips a second upload. Only a new, never-uploaded recording is
    // encoded and uploaded first.
    if (tap == SendGuard::Tap::Reread)
        lookForSentTask(text);
    else if (task_)
        uploadTextAsync(text, task_->streamDuration, taskType_, task_->streamID.value_or(""));
    else if (recordID_)
        uploadTextAsync(text, long(recordDuration_), taskType_, *recordID_);
    else
        uploadRecordAndText(text);
}

// Hides the waiting window and marks the guard answered, so the next tap sends afresh instead of
// rereading.
void VLTaskEditViewController::uploadFailed() {
    waiting_.hide();
    // No task was asked for: sending again makes one.
    sendGuard_.answered();
    toastKey("task_publish_fail");
}

// The path and user are copied before the hop to the global queue, so the background work reads
// none of the screen's members. The weak pointer lets the screen go away mid-upload; then the
// callbacks do nothing.
void VLTaskEditViewController::uploadRecordAndText(const std::string& text) {
    std::weak_ptr<VLTaskEditViewController> weak = self();
    const auto path = recordPath_;
    const auto user = AppServices::shared().currentUser();
    platform::DispatchQueue::global()->async([weak, path, user, text] {
        auto encoded = encodeRecording(path, kBlockBytes);
        if (!encoded || encoded->bytes.empty()) {
            platform::DispatchQueue::main()->async([weak] {
                if (auto screen = weak.lock()) screen->uploadFailed();
            });
            return;
        }
        const std::uint64_t rawBytes = encoded->rawBytes;
        HttpUtils::doUpLoad(
            TaskRequests::upload(user), TaskRequests::form(user), encoded->bytes, "application/octet-stream",
            "record_data", "record_data", [weak, rawBytes, text](const std::optional<std::string>& bytes) {
                auto screen = weak.lock();
                if (!screen) return;
                auto top = bytes ? TaskRequests::successAnswer(*bytes) : std::nullopt;
                if (!top) {
                    screen->uploadFailed();
                    return;
                }
                auto data = top->find("data");
                // A success answer without a data object hides the window and frees the guard but
                // shows no toast, and recordID_ stays as it was, so the next send uploads again.
                if (data == top->end() || !data->is_object()) {
                    screen->waiting_.hide();
                    screen->sendGuard_.answered();
                    return;
                }
                // Once recordID_ is set, later sends go through uploadTextAsync with it and skip
                // the upload.
                screen->recordID_ = stringForKey(*data, "rid");
                // Integer division gives whole seconds: 88000 raw bytes give 5, not 5.5, and the
                // same value is passed as the publish duration.
                screen->recordDuration_ = double(rawBytes / 16000);
                // Publishes straight from the upload callback instead of going through the global
                // queue again.
                screen->uploadTextSync(text, long(rawBytes / 16000), screen->taskType_, *screen->recordID_);
            });
    });
}

// Moves the publish off the calling thread; if the screen is gone by then, nothing is published.
void VLTaskEditViewController::uploadTextAsync(const std::string& text, long duration, int type,
                                               const std::string& recordID) {
    std::weak_ptr<VLTaskEditViewController> weak = self();
    platform::DispatchQueue::global()->async([weak, text, duration, type, recordID] {
        if (auto screen = weak.lock()) screen->uploadTextSync(text, duration, type, recordID);
    });
}

// A lost answer keeps the waiting window up, moves the guard to lost and reads the user's tasks
// for this text; only a transport failure also shows its message. Any other outcome hides the
// window and frees the guard. Published opens the success path, Refused toasts, and other kinds
// end silently.
void VLTaskEditViewController::uploadTextSync(const std::string& text, long duration, int type,
                                              const std::string& recordID) {
    std::weak_ptr<VLTaskEditViewController> weak = self();
    TaskPublisher::publish(AppServices::shared().currentUser(), text, duration, type, recordID,
                           [weak, text](const TaskPublisher::Outcome& outcome) {
                               auto screen = weak.lock();
                               if (!screen) return;
                               using Kind = TaskPublisher::Outcome::Kind;
                               if (outcome.answerLost()) {
                                   screen->sendGuard_.lost();
                                   if (outcome.kind == Kind::TransportFailure)
                                       HttpUtils::ShowAlertWithText(outcome.errorMessage, screen->view());
                                   return screen->lookForSentTask(text);
                               }
                               screen->waiting_.hide();
                               screen->sendGuard_.answered();
                               switch (outcome.kind) {
                                   case Kind::Published: screen->published(outcome.taskID, text); break;
                                   case Kind::Refused: screen->toastKey("task_publish_fail"); break;
                                   default: break;
                               }
                           });
}

// Looks for a task with this text posted after sendStartedAt_. The window hides whatever the
// result, and the guard learns whether the list was read. A found task counts as published.
void VLTaskEditViewController::lookForSentTask(const std::string& text) {
    std::weak_ptr<VLTaskEditViewController> weak = self();
    TaskPublisher::lookFor(AppServices::shared().currentUser(), text, sendStartedAt_,
                           [weak, text](const TaskPublisher::Lookup& lookup) {
                               auto screen = weak.lock();
                               if (!screen) return;
                               screen->waiting_.hide();
                               screen->sendGuard_.listRead(lookup.read);
                               // It arrived: shown as published, not offered again.
                               if (!lookup.taskID.empty()) screen->published(lookup.taskID, text);
                           });
}

// Builds the detail screen's task locally from what was sent, but only once the success alert is
// dismissed; nothing is fetched back. An edited task lends its owner and stream, while a new one
// takes the current user and the cached recording's path, length and upload ID.
void VLTaskEditViewController::published(const std::string& taskID, const std::string& text) {
    std::weak_ptr<VLTaskEditViewController> weak = self();
    HttpUtils::ShowAlertWithText(tasktext::localized("task_publish_success"), view(), [weak, taskID, text] {
        auto screen = weak.lock();
        if (!screen) return;
        auto task = std::make_shared<DBTaskItem>();
        task->taskID = taskID;
        task->taskType = screen->taskType_;
        task->postTime = tasktext::nowText();
        task->content = text;
        task->commentScore = 0;
        task->taskStatus = 1;
        task->adoptID = std::string("0");
        if (const auto& edited = screen->task_) {
            task->userID = edited->userID;
            task->userName = edited->userName;
            task->iconUrl = edited->iconUrl;
            task->streamUrl = edited->streamUrl;
            task->streamDuration = edited->streamDuration;
            task->streamID = edited->streamID;
        } else {
            if (auto user = AppServices::shared().currentUser()) {
                task->userID = user->userID;
                task->userName = user->userName;
                task->iconUrl = user->iconUrl;
            }
            // The same cache file initWithTaskItem reads a new recording from, so the detail
            // screen plays it locally.
            task->streamUrl = (platform::Directories::standard().caches() / kTempRecordName).string();
            task->streamDuration = int(screen->recordDuration_);
            task->streamID = screen->recordID_;
        }
        auto detail = std::make_shared<VLTaskDetailViewController>();
        detail->setTask(task);
        detail->makeReturnToRoot();
        VLController::sharedInstance().pushViewController(detail);
        // Posted after the push so that listeners reload with the new task.
        platform::NotificationCenter::defaultCenter().post(kUpdateNoticeNotification);
    });
}
