#include "platform/net/FileDownloadOperation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Directories.h"
#include "platform/net/HttpScheme.h"
#include "platform/net/TransportErrors.h"

namespace platform {

namespace {

struct ContentRange {
    bool valid = false;
    std::int64_t first = -1;
    std::int64_t last = -1;
    std::int64_t total = -1;  // -1 when "*"
};

// "bytes 0-99/1000" or "bytes */1000".
ContentRange parseContentRange(const std::string& text) {
    const std::string prefix = "bytes ";
    ContentRange range;
    if (text.rfind(prefix, 0) != 0) return range;
    auto slash = text.find('/');
    if (slash == std::string::npos) return range;
    try {
        std::string span = text.substr(prefix.size(), slash - prefix.size());
        if (span != "*") {
            auto dash = span.find('-');
            if (dash == std::string::npos) return range;
            range.first = std::stoll(span.substr(0, dash));
            range.last = std::stoll(span.substr(dash + 1));
            if (range.first < 0 || range.last < range.first) return ContentRange{};
        }
        std::string total = text.substr(slash + 1);
        if (total != "*") range.total = std::stoll(total);
    } catch (const std::exception&) {
        return ContentRange{};
    }
    range.valid = true;
    return range;
}

HttpError makeError(long code, const std::string& detail) { return transportError(code, detail); }

}  // namespace

// Room for a body that is no piece of the file (a refusal's text), so that
// it is read and judged rather than cut.
constexpr std::int64_t kMinPieceLimit = 64 * 1024;

std::shared_ptr<FileDownloadOperation> FileDownloadOperation::create(std::string url, std::filesystem::path target,
                                                                     std::int64_t maxFileBytes) {
    return std::make_shared<FileDownloadOperation>(Private{}, std::move(url), std::move(target), maxFileBytes);
}

FileDownloadOperation::FileDownloadOperation(Private, std::string url, std::filesystem::path target,
                                             std::int64_t maxFileBytes)
    : url_(std::move(url)), target_(std::move(target)), partial_(partialPathFor(target_)),
      maxFileBytes_(std::max<std::int64_t>(maxFileBytes, 1)) {}

std::filesystem::path FileDownloadOperation::partialPathFor(const std::filesystem::path& target) {
    // Named after the target, so a new operation for the same file finds it.
    return Directories::standard().temporary() / ("download-" + md5Hex(target.string()) + ".part");
}

std::int64_t FileDownloadOperation::partialSize() const {
    std::error_code ec;
    auto size = std::filesystem::file_size(partial_, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

void FileDownloadOperation::start() {
    if (running_ || finished_ || cancelled_) return;
    running_ = true;
    paused_ = false;
    if (!hasHttpScheme(url_)) {
        // Reported on a later turn, as every other outcome is.
        std::weak_ptr<FileDownloadOperation> weak = weak_from_this();
        DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->finish(makeError(kURLErrorBadURL, "unsupported URL"));
        });
        return;
    }
    requestNextPiece();
}

void FileDownloadOperation::resume() {
    if (!paused_) return;
    start();
}

void FileDownloadOperation::pause() {
    if (!running_) return;
    running_ = false;
    paused_ = true;
    ++pieces_;
    if (auto request = std::exchange(request_, nullptr)) request->cancel();
}

void FileDownloadOperation::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    running_ = false;
    paused_ = false;
    ++pieces_;
    if (auto request = std::exchange(request_, nullptr)) request->cancel();
    if (deletesOnCancel_ && !finished_) {
        std::error_code ec;
        std::filesystem::remove(partial_, ec);
    }
}

void FileDownloadOperation::requestNextPiece() {
    std::int64_t offset = partialSize();
    HttpRequestSpec spec;
    spec.url = url_;
    spec.range = std::make_pair(static_cast<long long>(offset), static_cast<long long>(offset + chunkSize_ - 1));
    // A server that ignores the range sends the whole file, and one that
    // never stops sends for ever: no piece may hold more than the file may.
    spec.maxBodyBytes = static_cast<std::size_t>(std::max(maxFileBytes_, kMinPieceLimit));
    std::weak_ptr<FileDownloadOperation> weak = weak_from_this();
    // A piece stopped by pause() may still report; only the newest counts.
    std::uint64_t piece = ++pieces_;
    request_ = HttpClient::shared()->send(std::move(spec), [weak, piece](HttpResult result) {
        auto self = weak.lock();
        if (self && piece == self->pieces_) self->onPiece(std::move(result));
    });
}

void FileDownloadOperation::onPiece(HttpResult result) {
    request_.reset();
    if (!running_) return;  // paused or cancelled while the piece travelled
    if (result.error) {
        if (result.error->code == kURLErrorDataLengthExceedsMaximum) return refuseAsTooLarge();
        // A piece cut off by the network is not kept; the pieces before it
        // arrived whole and wait for a later attempt to go on from them.
        finish(result.error);
        return;
    }
    const HttpResponse& response = *result.response;
    const std::int64_t offset = partialSize();
    const auto bodySize = static_cast<std::int64_t>(response.body.size());
    if (response.status == 200) {
        if (bodySize > maxFileBytes_) return refuseAsTooLarge();
        // The server ignored the range: the body is the whole file, and it
        // has to be the file the earlier pieces said it was.
        if (expected_ > 0 && bodySize != expected_) return refuseAsInconsistent("the file changed size between pieces");
        if (auto error = storePiece(response.body, 0)) return finish(error);
        expected_ = bodySize;
        if (progress_) progress_(expected_, expected_);
        if (!running_) return;
        return finishWithTheFile();
    }
    auto it = response.headers.find("content-range");
    ContentRange range = it == response.headers.end() ? ContentRange{} : parseContentRange(it->second);
    if (response.status == 416 && range.valid && range.total == offset && offset > 0 &&
        (expected_ == 0 || expected_ == offset)) {
        // Everything had arrived already.
        return finishWithTheFile();
    }
    if (response.status == 206 && range.valid && range.total > maxFileBytes_) return refuseAsTooLarge();
    if (response.status != 206 || !range.valid || range.first != offset) {
        if (response.status == 416) {
            // The partial data does not fit the file on the server: start over next time.
            std::error_code ec;
            std::filesystem::remove(partial_, ec);
        }
        finish(makeError(kURLErrorBadServerResponse, "bad server response"));
        return;
    }
    if (offset + bodySize > maxFileBytes_) return refuseAsTooLarge();
    // A piece that contradicts its own header or the pieces before it cannot
    // be told apart from a file cut or mixed on the server: nothing of it,
    // nor of what came before, may become the song.
    if (range.last >= 0 && range.last - range.first + 1 != bodySize)
        return refuseAsInconsistent("a piece shorter or longer than the range it names");
    const std::int64_t received = offset + bodySize;
    if (range.total >= 0 && received > range.total)
        return refuseAsInconsistent("a total smaller than the bytes received");
    if (expected_ > 0 && range.total != expected_) return refuseAsInconsistent("a total that changed between pieces");
    if (auto error = storePiece(response.body, offset)) return finish(error);
    expected_ = range.total > 0 ? range.total : 0;
    if (progress_) progress_(received, expected_);
    if (!running_) return;  // the progress handler paused or cancelled
    // Only a file that holds every byte announced is complete.
    bool complete = expected_ > 0 ? received == expected_ : response.body.empty();
    if (complete) return finishWithTheFile();
    if (response.body.empty()) return refuseAsInconsistent("an empty piece before the end of the file");
    requestNextPiece();
}

std::optional<HttpError> FileDownloadOperation::storePiece(const std::string& bytes, std::int64_t offset) {
    std::FILE* out = std::fopen(partial_.c_str(), offset == 0 ? "wb" : "ab");
    int failure = out ? 0 : errno;
    if (out) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) failure = errno;
        if (std::fflush(out) != 0 && failure == 0) failure = errno;
        if (std::fclose(out) != 0 && failure == 0) failure = errno;
    }
    if (failure == 0) return std::nullopt;
    // What did arrive before stays a sound beginning of the file.
    std::error_code ec;
    if (std::filesystem::is_regular_file(partial_, ec)) std::filesystem::resize_file(partial_, offset, ec);
    return fileWriteError(failure, "cannot write the download");
}

void FileDownloadOperation::finishWithTheFile() {
    if (auto failure = moveToTarget()) return finish(fileWriteError(*failure, "cannot move the download"));
    finish(std::nullopt);
}

std::optional<int> FileDownloadOperation::moveToTarget() {
    std::error_code ec;
    std::filesystem::create_directories(target_.parent_path(), ec);
    std::filesystem::rename(partial_, target_, ec);
    if (ec) {
        // Across file systems: copy, then drop the partial file. A copy cut
        // short (a full disk) must not stay where a whole song is looked for.
        std::error_code copyError;
        std::filesystem::copy_file(partial_, target_, std::filesystem::copy_options::overwrite_existing, copyError);
        if (copyError) {
            std::filesystem::remove(target_, ec);
            return copyError.value();
        }
        std::filesystem::remove(partial_, ec);
    }
    return std::nullopt;
}

void FileDownloadOperation::refuseAsTooLarge() {
    std::error_code ec;
    std::filesystem::remove(partial_, ec);
    finish(makeError(kURLErrorDataLengthExceedsMaximum,
                     "the file is larger than " + std::to_string(maxFileBytes_) + " bytes"));
}

void FileDownloadOperation::refuseAsInconsistent(const std::string& what) {
    std::error_code ec;
    std::filesystem::remove(partial_, ec);
    finish(makeError(kURLErrorBadServerResponse, "inconsistent download: " + what));
}

void FileDownloadOperation::finish(const std::optional<HttpError>& error) {
    running_ = false;
    if (!error) finished_ = true;
    auto completion = completion_;
    if (completion) completion(error);
}

}  // namespace platform
