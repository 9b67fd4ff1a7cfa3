#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The block cipher behind the recognition request fields: the ICE block
// cipher (Information Concealment Engine) with 16 rounds and the key set-up
// the recognition service expects. The service deciphers every field, so this
// must stay bit-exact.
//
// Key set-up: the key is cut into 8-byte blocks (a 16-byte key gives two);
// every block fills subkeys 8b..8b+7 with the first half of the rotation table
// and subkeys 8-8b..15-8b with the second half. The last block therefore
// decides the whole schedule: with a 16-byte key it is the standard 16-round
// ICE schedule of key bytes 8..15 with its two halves exchanged, and key bytes
// 0..7 have no effect.
//
// Each object owns its key schedule, so objects on different threads never
// share state. The S-boxes are built at compile time (16 KB, read-only).
//
// Depends only on the standard library, so the stand-in service compiles it
// as it is to decipher what the client sends.
class ZorvekIceKey {
public:
    static constexpr int kRounds = 16;
    static constexpr size_t kBlockSize = 8;

    // An object without a key: every operation gives the empty result until
    // set() is called with a key of at least 8 bytes.
    ZorvekIceKey() = default;
    explicit ZorvekIceKey(std::string_view key) { set(key); }

    // Builds the schedule from the key bytes. Keys shorter than 8 bytes leave
    // the object without a key; bytes past the 16th are ignored (a longer key
    // cannot change a 16-round schedule).
    void set(std::string_view key);
    bool hasKey() const { return hasKey_; }

    // One 8-byte block each way (left half = bytes 0..3 big-endian).
    void encrypt(const uint8_t plain[8], uint8_t cipher[8]) const;
    void decrypt(const uint8_t cipher[8], uint8_t plain[8]) const;

    // The field cipher: zero-pad to a multiple of 8 bytes (none when already a
    // multiple, the empty input included), encipher every block on its own
    // (no chaining), write two upper-case hexadecimal digits per byte.
    // 1..8 input bytes give 16 digits, 9..16 give 32, none give "".
    // Without a key the result is "".
    std::string encryptToHex(std::string_view bytes) const;

    // The inverse, used by the stand-in service: hexadecimal text (either
    // case) back to the padded plain bytes. nullopt when the text is not a
    // whole number of hexadecimal blocks or the object has no key.
    std::optional<std::string> decryptFromHex(std::string_view hex) const;

    // The buffer form of encryptToHex: writes the digits and a terminating
    // zero to out and returns the number of digits; 0 when input, output or
    // key is missing or out (outCapacity bytes) is too small. A capacity of
    // twice the input length plus 16 is always enough.
    static int encryptHex(const uint8_t* in, size_t inLen, char* out, size_t outCapacity,
                          const uint8_t* key, size_t keyLen);

private:
    using Subkey = std::array<uint32_t, 3>;
    uint32_t roundFunction(uint32_t half, const Subkey& sk) const;
    void buildSchedule(uint16_t words[4], int first, const int* rotation);

    std::array<Subkey, kRounds> schedule_{};
    bool hasKey_ = false;
};
