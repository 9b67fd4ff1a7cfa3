/*
 * Collects recognition helpers. It turns device identifiers into display names, picks the reported
 * codec quality from the network type and the configuration or built-in defaults, and appends
 * recording files to and reads them from the documents directory. Both file operations take their
 * path from documentsFile and stop when it gives none. kMaxRecordingBytes, derived from the
 * configured longest record time, caps a file when it is written and when it is read.
 */
#include "recognition/ZorvekRecorderUtils.h"

#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "common/FileInside.h"
#include "config/VLConfig.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"

namespace {

// The speech-codec qualities the configuration starts with.
constexpr int kDefaultSpeex2G = 8;
// GetCompress uses these when VLConfig has no current configuration.
constexpr int kDefaultSpeex3G = 8;
constexpr int kDefaultSpeexWiFi = 10;

const std::unordered_map<std::string, std::string>& phoneTypes() {
    // A function-local static, so the table is built on the first call only and its initialization
    // runs only once.
    static const std::unordered_map<std::string, std::string> table = {
        {"iPhone1,1", "iPhone 1G"},         {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},        {"iPhone3,1", "iPhone 4(YD,LT)"},
        {"iPhone3,2", "iPhone 4(LT)"},      {"iPhone3,3", "iPhone 4(DX)"},
        {"iPhone4,1", "iPhone4S"},          {"iPhone5,1", "iPhone5(YD,LT)"},
        {"iPhone5,2", "iPhone5(YD,DX,LT)"}, {"iPhone5,3", "iPhone5c(DX)"},
        {"iPhone5,4", "iPhone5c(YD,LT)"},   {"iPhone6,1", "iPhone5s(DX)"},
        {"iPhone6,2", "iPhone5s(YD,LT)"},   {"iPod1,1", "iPod Touch 1G"},
        {"iPod2,1", "iPod Touch 2G"},       {"iPod3,1", "iPod Touch 3G"},
        {"iPod4,1", "iPod Touch 4G"},       {"iPod5,1", "iPod Touch 5G"},
        {"iPad1,1", "iPad 1"},              {"iPad2,1", "iPad 2 (WiFi)"},
        {"iPad2,2", "iPad 2 (GSM)"},        {"iPad2,3", "iPad 2 (CDMA)"},
        {"iPad2,4", "iPad 2 (32nm)"},       {"iPad2,5", "iPad mini(WiFi)"},
        {"iPad2,6", "iPad mini(GSM)"},      {"iPad2,7", "iPad mini(CDMA)"},
        {"iPad3,1", "iPad 3 (WiFi)"},       {"iPad3,2", "iPad 3 (CDMA)"},
        {"iPad3,3", "iPad 3 (4G)"},         {"iPad3,4", "iPad 4 (WiFi)"},
        {"iPad3,5", "iPad 4 (4G)"},         {"iPad3,6", "iPad 4 (CDMA)"},
        {"iPad4,1", "iPad Air (WiFi)"},     {"iPad4,2", "iPad Air (Celular)"},
        {"iPad4,4", "iPad Mini (WiFi)"},    {"iPad4,5", "iPad Mini (Cellular)"},
        {"i386", "Simulator"},              {"x86_64", "Simulator"},
    };
    return table;
}

}  // namespace

// Each second of the configured limit adds 16000 bytes, e.g. a 10-second limit gives 160000.
const std::size_t ZorvekRecorderUtils::kMaxRecordingBytes =
    std::size_t(VLConfig::kLongestRecordTime) * ZorvekRecorderUtils::kRecordingBytesPerSecond;

std::string ZorvekRecorderUtils::phoneTypeForMachine(const std::string& machine) {
    const auto& table = phoneTypes();
    const auto it = table.find(machine);
    return it == table.end() ? machine : it->second;
}

std::string ZorvekRecorderUtils::GetPhoneType() { return phoneTypeForMachine(platform::Device::model()); }

std::string ZorvekRecorderUtils::GetUuid() { return platform::makeUUID(); }

// Code 0 gives 0, 1 the 2G value and 2 the 3G value; any other code, negatives included, gets the
// Wi-Fi value.
int ZorvekRecorderUtils::compressForNetworkType(int rawNetworkType, int speex2G, int speex3G, int speexWiFi) {
    switch (rawNetworkType) {
        case 0: return 0;
        case 1: return speex2G;
        case 2: return speex3G;
        default: return speexWiFi;
    }
}

int ZorvekRecorderUtils::GetCompress() {
    const auto config = VLConfig::currentConfig();
    const int raw = platform::Device::rawNetworkType();
    if (!config) return compressForNetworkType(raw, kDefaultSpeex2G, kDefaultSpeex3G, kDefaultSpeexWiFi);
    return compressForNetworkType(raw, config->speexParam2G(), config->speexParam3G(), config->speexParamWIFI());
}

std::string ZorvekRecorderUtils::GetAppVersion() { return platform::Device::appVersion(); }

bool ZorvekRecorderUtils::appendDataToFileWithData(std::string_view bytes, const std::string& file) {
    const auto path = documentsFile(file);
    if (!path) return false;
    // Opening a FIFO to write would wait for a reader. A link is followed
    // only to a regular file: one that leads nowhere would create its
    // target, outside the data root.
    std::error_code ec;
    // symlink_status describes the link itself, so a link is noticed before anything follows it.
    auto status = std::filesystem::symlink_status(*path, ec);
    if (std::filesystem::is_symlink(status)) {
        status = std::filesystem::status(*path, ec);
        if (!std::filesystem::is_regular_file(status)) return false;
    }
    // A missing path passes here and is created by the append below.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return false;
    const auto size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(*path, ec) : 0;
    // The cap counts the existing bytes plus the new ones; reaching it exactly is allowed.
    if (size + bytes.size() > kMaxRecordingBytes) return false;
    std::ofstream out(*path, std::ios::binary | std::ios::app);
    if (!out) return false;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing before the check lets a write error show up in the returned value.
    out.flush();
    return bool(out);
}

std::optional<std::string> ZorvekRecorderUtils::ReadDataFromFile(const std::string& pathOrName) {
    const auto path = documentsFile(pathOrName);
    if (!path) return std::nullopt;
    auto read = platform::readStoredFile(*path, kMaxRecordingBytes);
    // A file that is too large or not regular is set aside with its reason, and whatever bytes the
    // read produced are still returned.
    if (read.tooLarge || read.notRegular) platform::setDamagedFileAside(*path, "recording", read.why(kMaxRecordingBytes));
    return std::move(read.bytes);
}
