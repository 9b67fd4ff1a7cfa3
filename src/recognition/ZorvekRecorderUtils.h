#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Small services of the recognition engine that other areas use too.
// Class operations only.
class ZorvekRecorderUtils {
public:
    // What the longest recording the configuration allows can produce: 8 kHz
    // 16-bit mono samples, 16 000 bytes a second. A recording file is never
    // written longer, nor read back when it is.
    static constexpr std::size_t kRecordingBytesPerSecond = 16000;
    static const std::size_t kMaxRecordingBytes;

    // The display name of the device model ("iPhone6,1" -> "iPhone5s(DX)");
    // an identifier missing from the table is returned unchanged.
    static std::string GetPhoneType();
    static std::string phoneTypeForMachine(const std::string& machine);

    // A new UUID, 36 characters, upper-case 8-4-4-4-12.
    static std::string GetUuid();

    // The speech-codec quality reported to the recognition service for the
    // current network type (0 without a network, the configured 2G/3G/Wi-Fi
    // values otherwise). Only reported; the encoder always uses quality 10.
    static int GetCompress();
    // The same for a raw network type code (the status bar's value) and the
    // configured values.
    static int compressForNetworkType(int rawNetworkType, int speex2G, int speex3G, int speexWiFi);

    // The application's version text.
    static std::string GetAppVersion();

    // Appends the bytes to the file of that name in the documents directory,
    // creating it first when missing. Only the last path component of file
    // is used, so a name never leaves the documents directory. false when the
    // name is unusable, the file cannot be written, or would grow past
    // kMaxRecordingBytes (nothing is appended then).
    static bool appendDataToFileWithData(std::string_view bytes, const std::string& file);

    // The contents of the file in the documents directory named by the last
    // path component of pathOrName; nullopt when there is no such file, or it
    // is no regular file or longer than kMaxRecordingBytes (then it is set
    // aside, logged).
    static std::optional<std::string> ReadDataFromFile(const std::string& pathOrName);
};
