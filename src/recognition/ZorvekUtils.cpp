/*
 * Derives both request signatures as hex MD5 digests through OpenSSL's EVP interface. md5Digits
 * hashes three parts in order, and its digit table decides upper or lower case.
 */
#include "recognition/ZorvekUtils.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace {

std::string md5Digits(std::string_view a, std::string_view b, std::string_view c, const char* digits) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, a.data(), a.size()) == 1 &&
                    EVP_DigestUpdate(ctx, b.data(), b.size()) == 1 &&
                    EVP_DigestUpdate(ctx, c.data(), c.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx, digest, &length) == 1;
    // Freed before the check, so the context is released on failure too.
    EVP_MD_CTX_free(ctx);
    // A failed step, or a digest that is not 16 bytes, throws instead of returning text.
    if (!ok || length != 16) throw std::runtime_error("MD5 is not available");
    std::string hex(32, '0');
    for (unsigned int i = 0; i < 16; ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 0xf];
    }
    return hex;
}

}  // namespace

std::string ZorvekUtils::callSignature(std::string_view salt, std::string_view text) {
    return md5Digits(salt, text, salt, "0123456789ABCDEF");
}

std::string ZorvekUtils::bundleSignature(std::string_view bundleIdentifier) {
    // The empty parts add nothing, so the digest covers the identifier alone.
    return md5Digits(bundleIdentifier, {}, {}, "0123456789abcdef");
}
