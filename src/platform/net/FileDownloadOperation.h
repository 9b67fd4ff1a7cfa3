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
//
// The file is complete only when it holds every byte the server announced.
// An answer whose total contradicts the bytes received (smaller than what
// arrived, or changing between pieces) or whose body is shorter than the
// range it names fails with kURLErrorBadServerResponse and leaves no partial
// data. A piece cut off by the network fails and is not kept; the whole
// pieces before it stay for a later attempt to resume from. A piece that
// cannot be written fails with fileWriteError's kinds (a full disk told
// apart).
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
    // An answer that contradicts itself or the pieces before it: fails and
    // drops the partial data, which cannot be trusted to belong to one file.
    void refuseAsInconsistent(const std::string& what);
    // Writes a piece at offset (0 starts the partial file afresh).
    std::optional<HttpError> storePiece(const std::string& bytes, std::int64_t offset);
    void finishWithTheFile();
    // The system's error number when the file could not be put in place.
    std::optional<int> moveToTarget();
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
