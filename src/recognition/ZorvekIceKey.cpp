/*
 * Implements a 16-round block cipher on 8-byte blocks, with hexadecimal text as the wire form of
 * each field. set() turns the key into the sixteen subkeys in schedule_ through buildSchedule, and
 * must run before any block operation; until a key of at least 8 bytes is set, the text operations
 * return empty or nullopt. encrypt and decrypt run the same two-rounds-per-step loop over
 * roundFunction, walking schedule_ in opposite orders. roundFunction reads the S-box table
 * kSboxes, which is built once at compile time. encryptToHex and decryptFromHex handle each block
 * on its own, and encryptHex wraps encryptToHex for plain buffers with a key that lives only for
 * that call.
 */
#include "recognition/ZorvekIceKey.h"

#include <algorithm>

namespace {

// The published tables of the cipher.
constexpr int kSboxModulus[4][4] = {
    {333, 313, 505, 369}, {379, 375, 319, 391}, {361, 445, 451, 397}, {397, 425, 395, 505}};
constexpr int kSboxXor[4][4] = {
    {0x83, 0x85, 0x9b, 0xcd}, {0xcc, 0xa7, 0xad, 0x41}, {0x4b, 0x2e, 0xd4, 0x33}, {0xea, 0xcb, 0x2e, 0x04}};
constexpr uint32_t kPbox[32] = {
    0x00000001, 0x00000080, 0x00000400, 0x00002000, 0x00080000, 0x00200000, 0x01000000, 0x40000000,
    0x00000008, 0x00000020, 0x00000100, 0x00004000, 0x00010000, 0x00800000, 0x04000000, 0x20000000,
    0x00000004, 0x00000010, 0x00000200, 0x00008000, 0x00020000, 0x00400000, 0x08000000, 0x10000000,
    0x00000002, 0x00000040, 0x00000800, 0x00001000, 0x00040000, 0x00100000, 0x02000000, 0x80000000};
// Each entry picks which of the four key words starts a subkey's bit draw; set() passes the first
// eight entries for one group of subkeys and the last eight for the other.
constexpr int kKeyRotation[16] = {0, 1, 2, 3, 2, 1, 3, 0, 1, 3, 2, 0, 3, 1, 0, 2};

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Multiplication in GF(2^8) modulo m.
constexpr uint32_t gfMultiply(uint32_t a, uint32_t b, uint32_t m) {
    uint32_t result = 0;
    while (b) {
        if (b & 1) result ^= a;
        a <<= 1;
        b >>= 1;
        if (a >= 256) a ^= m;
    }
    return result;
}

// Computes b^7 as b², b³, b⁶ and then b⁶·b; zero is answered directly.
constexpr uint32_t gfPower7(uint32_t b, uint32_t m) {
    if (b == 0) return 0;
    uint32_t x = gfMultiply(b, b, m);
    x = gfMultiply(b, x, m);
    x = gfMultiply(x, x, m);
    return gfMultiply(b, x, m);
}

// Bit i of x becomes the single bit set in kPbox[i], e.g. x = 2 gives kPbox[1] = 0x80; the loop
// ends once no set bits remain.
constexpr uint32_t permute32(uint32_t x) {
    uint32_t result = 0;
    for (int i = 0; x; ++i, x >>= 1)
        if (x & 1) result |= kPbox[i];
    return result;
}

struct Sboxes {
    uint32_t box[4][1024];
};

// Built once at compile time: 16 KB of read-only tables shared by every key.
constexpr Sboxes makeSboxes() {
    Sboxes s{};
    for (int i = 0; i < 1024; ++i) {
        const uint32_t column = (i >> 1) & 0xff;
        // Bits 1..8 of the 10-bit index form the column and bits 0 and 9 form the row, e.g. i =
        // 0x201 gives column 0 and row 3.
        const int row = (i & 0x1) | ((i & 0x200) >> 8);
        for (int b = 0; b < 4; ++b) {
            // Box b puts its 8-bit value at bit 24-8b before the permutation, so box 0 starts in
            // the top byte; roundFunction ORs the four results.
            const uint32_t x = gfPower7(column ^ kSboxXor[b][row], kSboxModulus[b][row]) << (24 - 8 * b);
            s.box[b][i] = permute32(x);
        }
    }
    return s;
}

constexpr Sboxes kSboxes = makeSboxes();

uint32_t readBigEndian(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void writeBigEndian(uint32_t v, uint8_t* p) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// Fills schedule_[first..first+7]. Each subkey takes 15 passes of 4 bits, one bit from each key
// word starting at rotation[i], so each of its three words gets 20 bits. words is changed in
// place, so the second call in set() continues from the state the first call left.
void ZorvekIceKey::buildSchedule(uint16_t words[4], int first, const int* rotation) {
    for (int i = 0; i < 8; ++i) {
        const int kr = rotation[i];
        Subkey& sk = schedule_[first + i];
        sk = {0, 0, 0};
        for (int j = 0; j < 15; ++j) {
            uint32_t& word = sk[j % 3];
            for (int k = 0; k < 4; ++k) {
                uint16_t& keyWord = words[(kr + k) & 3];
                const uint32_t bit = keyWord & 1;
                word = (word << 1) | bit;
                // The low bit leaves and its inverse enters at bit 15, so the words keep changing
                // from one subkey to the next.
                keyWord = uint16_t((keyWord >> 1) | ((bit ^ 1) << 15));
            }
        }
    }
}

void ZorvekIceKey::set(std::string_view key) {
    // The service's set-up takes key length / 8 blocks for a fixed 16 rounds.
    // A third block would address subkeys outside the schedule, so at most two
    // are used (the second rewrites every subkey anyway).
    const size_t blocks = std::min<size_t>(key.size() / 8, 2);
    // A key under 8 bytes gives zero blocks: the object has no key and the schedule stays zeroed.
    hasKey_ = blocks > 0;
    schedule_ = {};
    for (size_t b = 0; b < blocks; ++b) {
        uint16_t words[4];
        for (int j = 0; j < 4; ++j) {
            const auto hi = uint8_t(key[8 * b + 2 * j]);
            const auto lo = uint8_t(key[8 * b + 2 * j + 1]);
            // Byte pairs are read big-endian into reverse slots, e.g. key bytes 01 02 ... land as
            // words[3] = 0x0102.
            words[3 - j] = uint16_t((hi << 8) | lo);
        }
        buildSchedule(words, int(8 * b), kKeyRotation);
        // For block 0 this fills subkeys 8..15, and for block 1 it fills subkeys 0..7.
        buildSchedule(words, int(8 - 8 * b), kKeyRotation + 8);
    }
}

uint32_t ZorvekIceKey::roundFunction(uint32_t p, const Subkey& sk) const {
    // Expand the 32-bit half into two 20-bit values.
    const uint32_t tl = ((p >> 16) & 0x3ff) | (((p >> 14) | (p << 18)) & 0xffc00);
    const uint32_t tr = (p & 0x3ff) | ((p << 2) & 0xffc00);
    // Keyed salt permutation, then the key XOR.
    uint32_t al = sk[2] & (tl ^ tr);
    uint32_t ar = al ^ tr;
    al ^= tl;
    al ^= sk[0];
    ar ^= sk[1];
    // Keeps each value to 20 bits, so al >> 10 and ar >> 10 stay below 1024, the table length.
    al &= 0xfffff;
    ar &= 0xfffff;
    return kSboxes.box[0][al >> 10] | kSboxes.box[1][al & 0x3ff] | kSboxes.box[2][ar >> 10] |
           kSboxes.box[3][ar & 0x3ff];
}

void ZorvekIceKey::encrypt(const uint8_t plain[8], uint8_t cipher[8]) const {
    uint32_t l = readBigEndian(plain);
    uint32_t r = readBigEndian(plain + 4);
    for (int i = 0; i < kRounds; i += 2) {
        l ^= roundFunction(r, schedule_[i]);
        r ^= roundFunction(l, schedule_[i + 1]);
    }
    // The halves are written swapped, which lets decrypt run the same loop with the subkeys taken
    // from 15 down to 0.
    writeBigEndian(r, cipher);
    writeBigEndian(l, cipher + 4);
}

void ZorvekIceKey::decrypt(const uint8_t cipher[8], uint8_t plain[8]) const {
    uint32_t l = readBigEndian(cipher);
    uint32_t r = readBigEndian(cipher + 4);
    // i runs 15, 13, …, 1, so the pairs used are (15,14) through (1,0).
    for (int i = kRounds - 1; i > 0; i -= 2) {
        l ^= roundFunction(r, schedule_[i]);
        r ^= roundFunction(l, schedule_[i - 1]);
    }
    writeBigEndian(r, plain);
    writeBigEndian(l, plain + 4);
}

std::string ZorvekIceKey::encryptToHex(std::string_view bytes) const {
    if (!hasKey_ || bytes.empty()) return {};
    // Rounds up, e.g. 9 bytes give 2 blocks and 32 digits.
    const size_t blocks = (bytes.size() + kBlockSize - 1) / kBlockSize;
    std::string hex(blocks * kBlockSize * 2, '0');
    uint8_t in[kBlockSize];
    uint8_t out[kBlockSize];
    for (size_t b = 0; b < blocks; ++b) {
        const size_t start = b * kBlockSize;
        const size_t n = std::min(kBlockSize, bytes.size() - start);
        // Cleared for every block, so the zero padding of the last block never holds bytes left
        // from the block before it.
        std::fill(std::begin(in), std::end(in), 0);
        std::copy_n(reinterpret_cast<const uint8_t*>(bytes.data()) + start, n, in);
        encrypt(in, out);
        for (size_t i = 0; i < kBlockSize; ++i) {
            hex[2 * (start + i)] = kHexDigits[out[i] >> 4];
            hex[2 * (start + i) + 1] = kHexDigits[out[i] & 0xf];
        }
    }
    return hex;
}

std::optional<std::string> ZorvekIceKey::decryptFromHex(std::string_view hex) const {
    // Empty text passes this check and yields an empty string, not nullopt; the zero padding stays
    // in the result.
    if (!hasKey_ || hex.size() % (2 * kBlockSize) != 0) return std::nullopt;
    std::string plain(hex.size() / 2, '\0');
    uint8_t in[kBlockSize];
    uint8_t out[kBlockSize];
    for (size_t start = 0; start < plain.size(); start += kBlockSize) {
        for (size_t i = 0; i < kBlockSize; ++i) {
            const int hi = hexValue(hex[2 * (start + i)]);
            const int lo = hexValue(hex[2 * (start + i) + 1]);
            // One bad digit rejects the whole text.
            if (hi < 0 || lo < 0) return std::nullopt;
            in[i] = uint8_t((hi << 4) | lo);
        }
        decrypt(in, out);
        std::copy_n(out, kBlockSize, reinterpret_cast<uint8_t*>(plain.data()) + start);
    }
    return plain;
}

// The schedule is rebuilt on every call. A key under 8 bytes or empty input gives "" and therefore
// returns 0.
int ZorvekIceKey::encryptHex(const uint8_t* in, size_t inLen, char* out, size_t outCapacity, const uint8_t* key,
                             size_t keyLen) {
    if (!in || !out || !key) return 0;
    const ZorvekIceKey ice(std::string_view(reinterpret_cast<const char*>(key), keyLen));
    const std::string hex = ice.encryptToHex(std::string_view(reinterpret_cast<const char*>(in), inLen));
    if (hex.size() + 1 > outCapacity) {
        // On a buffer that is too small, out still becomes an empty string when it has room for
        // the zero.
        if (outCapacity > 0) out[0] = '\0';
        return 0;
    }
    std::copy(hex.begin(), hex.end(), out);
    out[hex.size()] = '\0';
    return int(hex.size());
}
