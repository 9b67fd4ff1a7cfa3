/*
 * Compresses a whole buffer in one deflate call into an output sized by deflateBound, so a single
 * Z_FINISH must finish the stream or the result is nullopt.
 */
#include "standin/FastGzip.h"

#include <zlib.h>

#include <memory>

namespace standin {

std::optional<std::string> fastGzip(const std::string& bytes) {
    z_stream stream{};
    // 15 bits of window, plus 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // Runs deflateEnd on every return after a successful init.
    std::unique_ptr<z_stream, int (*)(z_streamp)> ending(&stream, deflateEnd);
    std::string out(deflateBound(&stream, uLong(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return std::nullopt;
    // Trims the bound-sized buffer down to the bytes actually written.
    out.resize(stream.total_out);
    return out;
}

}  // namespace standin
