#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/net/HttpClient.h"

namespace platform {

// A resumable file download: the file arrives in byte-range pieces into a
// temporary file named after the target path, so a later download to the same
// target continues where an earlier one stopped; on success the complete file
// is moved to the target. Progress is reported after every piece. All
// operations and every callback run on the main thread.
//
// Every download has a size limit fitted to what it carries: a file that
// grows past it (a body without end, a size named past it) fails with
// kURLErrorDataLengthExceedsMaximum, like any failed download, and its
// partial data is deleted, since going on from it could only fail again.
class FileDownloadOperation : public Object, public std::enable_shared_from_this<FileDownloadOperation> {
public:
    // Bytes of the file received so far (earlier partial data included) and
    // the expected total; the total is 0 while the server has not said.
    using ProgressHandler = std::function<void(std::int64_t received, std::int64_t expected)>;
    // nullopt on success (the file is at the target path), else the error.
    using Completion = std::function<void(const std::optional<HttpError>& error)>;

    static constexpr std::int64_t kDefaultChunkSize = 256 * 1024;

    static std::shared_ptr<FileDownloadOperation> create(std::string url, std::filesystem::path target,
                                                         std::int64_t maxFileBytes);

    void setProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }
    void setCompletion(Completion completion) { completion_ = std::move(completion); }
    // When set, cancel() deletes the partial data; pause() always keeps it.
    void setDeletesPartialDataOnCancel(bool deletes) { deletesOnCancel_ = deletes; }
    void setChunkSize(std::int64_t bytes) { chunkSize_ = bytes > 0 ? bytes : kDefaultChunkSize; }

    void start();
    // Stops the piece in flight and keeps what arrived; resume() goes on.
    void pause();
    void resume();
    // Stops for good; nothing is reported afterwards.
    void cancel();

    bool isExecuting() const { return running_; }
    bool isPaused() const { return paused_; }
    bool isFinished() const { return finished_; }
    const std::filesystem::path& targetPath() const { return target_; }
    // Where partial data of a download to this target waits.
    static std::filesystem::path partialPathFor(const std::filesystem::path& target);

    struct Private {};
    FileDownloadOperation(Private, std::string url, std::filesystem::path target, std::int64_t maxFileBytes);

private:
    void requestNextPiece();
    void onPiece(HttpResult result);
    void finish(const std::optional<HttpError>& error);
    void refuseAsTooLarge();
    bool moveToTarget();
    std::int64_t partialSize() const;

    std::string url_;
    std::filesystem::path target_;
    std::filesystem::path partial_;
    ProgressHandler progress_;
    Completion completion_;
    std::shared_ptr<HttpRequest> request_;
    std::int64_t maxFileBytes_;
    std::int64_t chunkSize_ = kDefaultChunkSize;
    std::int64_t expected_ = 0;
    std::uint64_t pieces_ = 0;  // number of the piece in flight
    bool deletesOnCancel_ = true;
    bool running_ = false;
    bool paused_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
};

}  // namespace platform
