/*
 * Provides hashing, Base64 and UUID helpers. Digests come from OpenSSL's one-shot EVP_Digest and
 * are written as lower-case hex. Base64 is hand-coded over one of two 64-symbol alphabets. UUIDs
 * draw their bytes from OpenSSL's generator, with std::random_device as the fallback.
 */
#include "platform/foundation/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <random>

namespace platform {

namespace {
constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}  // namespace

namespace {

// EVP_Digest reports the digest length, so the output is twice that: 16 bytes and 32 digits for
// MD5, 32 bytes and 64 digits for SHA-256.
std::string digestHex(std::string_view bytes, const EVP_MD* kind) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, kind, nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte gives its high nibble, then its low one: 0xa7 becomes "a7".
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0f]);
    }
    return out;
}

}  // namespace

std::string md5Hex(std::string_view bytes) { return digestHex(bytes, EVP_md5()); }

std::string sha256Hex(std::string_view bytes) { return digestHex(bytes, EVP_sha256()); }

std::string base64Encode(std::string_view bytes, bool urlSafe) {
    const char* alphabet = urlSafe ? kUrlSafe : kStandard;
    std::string out;
    // Every started group of three bytes becomes four symbols, padding included.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form a 24-bit value, cut into four 6-bit indexes, most significant first.
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    // One leftover byte gives two symbols and "==": "M" (0x4D) gives indexes 19 and 16, which
    // encode as "TQ==".
    if (rest == 1) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text, bool urlSafe) {
    const char* alphabet = urlSafe ? kUrlSafe : kStandard;
    std::array<int, 256> value;
    value.fill(-1);
    // Indexing by the unsigned byte keeps characters above 127 from giving a negative index; every
    // character outside the alphabet stays -1.
    for (int k = 0; k < 64; ++k) value[(unsigned char)alphabet[k]] = k;
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    int symbols = 0;
    bool padding = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        // Padding is skipped rather than counted, so whether it is there, and how much, does not
        // matter; any symbol after it fails.
        if (c == '=') {
            padding = true;
            continue;
        }
        if (padding) return std::nullopt;  // data after padding
        int v = value[(unsigned char)c];
        if (v < 0) return std::nullopt;
        buffer = (buffer << 6) | unsigned(v);
        bits += 6;
        ++symbols;
        // A byte is emitted as soon as eight bits are pending. For "TQ" the buffer holds 19, then
        // 1232, and 1232 >> 4 is 77, the byte 'M'; the 4 leftover bits are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((buffer >> bits) & 0xff));
        }
    }
    if (symbols % 4 == 1) return std::nullopt;  // a lone symbol cannot carry a byte
    return out;
}

std::string makeUUID() {
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), int(b.size())) != 1) {
        std::random_device device;
        for (auto& x : b) x = static_cast<unsigned char>(device());
    }
    b[6] = (b[6] & 0x0f) | 0x40;  // version 4
    b[8] = (b[8] & 0x3f) | 0x80;  // RFC 4122 variant
    // Holds the 36 characters of 8-4-4-4-12 text plus the terminating null.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace platform
