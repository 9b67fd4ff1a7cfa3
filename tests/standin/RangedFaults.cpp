/*
 * Writes wrong answers to single-range requests so that ranged download clients can be tested.
 * writeRangeReachingPastTheEnd answers a range whose end lies at or past the body's end.
 * writeRangedFault bends the answer according to a Failure. Both start from the whole 200 answer
 * the route gave, copy its headers and stream the body through a chunked content provider. Each
 * returns false when it leaves the response untouched, so the caller answers normally.
 */
#include "standin/RangedFaults.h"

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "standin/StandinServer.h"

namespace standin {

namespace {

struct Span {
    std::size_t first = 0;
    std::size_t length = 0;
};

// For example, first 0, last 99 and total 1000 give "bytes 0-99/1000".
std::string contentRange(std::size_t first, std::size_t last, std::size_t total) {
    return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total);
}

}  // namespace

bool writeRangeReachingPastTheEnd(const httplib::Request& request, const Answer& whole, httplib::Response& response) {
    if (whole.status != 200 || request.ranges.size() != 1) return false;
    const auto [askedFirst, askedLast] = request.ranges.front();
    const std::size_t size = whole.body.size();
    // Taken only when the range starts inside the body and its end reaches or passes the last
    // byte; a negative end is refused. For example, with a 1000-byte body, bytes=500-1999 gets 206
    // with "bytes 500-999/1000".
    if (askedFirst < 0 || askedLast < 0 || static_cast<std::size_t>(askedFirst) >= size ||
        static_cast<std::size_t>(askedLast) < size)
        return false;
    auto body = std::make_shared<std::string>(whole.body.substr(static_cast<std::size_t>(askedFirst)));
    response.status = 206;
    for (const auto& [name, value] : whole.headers) response.set_header(name, value);
    response.set_header("Content-Range", contentRange(static_cast<std::size_t>(askedFirst), size - 1, size));
    // Chunked, so no Content-Length is sent; the provider writes whatever remains from offset and
    // then ends the stream.
    response.set_chunked_content_provider(whole.contentType, [body](size_t offset, httplib::DataSink& sink) {
        if (offset < body->size()) sink.write(body->data() + offset, body->size() - offset);
        else sink.done();
        return true;
    });
    return true;
}

bool writeRangedFault(Failure failure, const httplib::Request& request, const Answer& whole,
                      httplib::Response& response) {
    if (failure != Failure::LyingTotal && failure != Failure::ShiftingTotal && failure != Failure::ShortBody &&
        failure != Failure::Truncate && failure != Failure::WholeBody)
        return false;
    if (whole.status != 200 || request.ranges.size() != 1) return false;
    // The range is ignored and the whole body comes back as a 200.
    if (failure == Failure::WholeBody) {
        auto body = std::make_shared<std::string>(whole.body);
        response.status = 200;
        response.set_chunked_content_provider(whole.contentType, [body](size_t offset, httplib::DataSink& sink) {
            if (offset < body->size()) sink.write(body->data() + offset, body->size() - offset);
            else sink.done();
            return true;
        });
        return true;
    }
    const auto [askedFirst, askedLast] = request.ranges.front();
    const std::size_t size = whole.body.size();
    if (askedFirst < 0 || static_cast<std::size_t>(askedFirst) >= size) return false;
    Span span;
    span.first = static_cast<std::size_t>(askedFirst);
    // An open end, or one past the body, is clamped to the last byte. For example, with size 1000,
    // bytes=200- gives last 999 and length 800.
    std::size_t last = askedLast < 0 ? size - 1 : std::min(size - 1, static_cast<std::size_t>(askedLast));
    span.length = last - span.first + 1;

    std::size_t total = size;
    std::size_t sent = span.length;
    bool hangUp = false;
    switch (failure) {
        // For example, first 200 and length 800 give a total of 600, below the 999 this piece
        // claims to reach.
        case Failure::LyingTotal: total = span.first + (span.length + 1) / 2; break;  // less than this piece reaches
        // With size 1000, a piece from 0 says total 1000 and a piece from 200 says 1200, so
        // successive pieces disagree.
        case Failure::ShiftingTotal: total = size + span.first; break;  // one total per piece
        // With first 200 and length 800, 400 bytes are sent under a Content-Range that still says
        // 200-999.
        case Failure::ShortBody: sent = span.length / 2; break;        // ends cleanly, half the span sent
        default:
            sent = span.length / 2;  // Truncate: half the span, then the connection goes
            hangUp = true;
            break;
    }
    auto body = std::make_shared<std::string>(whole.body.substr(span.first, sent));
    response.status = 206;
    for (const auto& [name, value] : whole.headers) response.set_header(name, value);
    response.set_header("Content-Range", contentRange(span.first, last, total));
    // The Content-Range names the full span, but the body holds only the sent bytes.
    response.set_chunked_content_provider(whole.contentType, [body, hangUp](size_t offset, httplib::DataSink& sink) {
        if (offset < body->size()) {
            sink.write(body->data() + offset, body->size() - offset);
            return true;
        }
        if (hangUp) return false;  // no last chunk: the client sees the answer end early
        sink.done();
        return true;
    });
    return true;
}

}  // namespace standin
