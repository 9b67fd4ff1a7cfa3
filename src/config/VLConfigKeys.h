/*
 * Names the two sections of the configuration answer and gives, for each, a table that pairs an
 * answer key with the user-defaults key it is stored under. storeSection walks a table from begin
 * to end, and reload reads the same defaults keys back by their literal names.
 */
#pragma once

// User-defaults keys of the configuration and the answer keys they come from.
namespace vlconfig {

inline constexpr const char* kRecordConf = "ios_record_conf";
inline constexpr const char* kViewFunctionConf = "ios_view_or_funciton_conf";

struct KeyMapping {
    const char* answerKey;
    const char* defaultsKey;
};

// Both tables map "vid", each to its own defaults key, so the two sections' versions are stored
// apart.
inline constexpr KeyMapping kRecordKeys[] = {
    {"vid", "kConfigRecordVersion"},
    {"record_time", "kConfigRecordTime"},
    {"pre_record_time", "kConfigPreRecordTime"},
    {"start_timeout_time", "kConfigStartTimeout"},
    {"resume_timeout_time", "kConfigResumeTimeout"},
    {"stop_timeout_time", "kConfigStopTimeout"},
    {"speex_param_wifi", "kConfigSpeexWIFI"},
    {"speex_param_3g", "kConfigSpeex3G"},
    {"speex_param_2g", "kConfigSpeex2G"},
    {"alternate_ip", "kConfigAlternateIP"},
    {"min_start_stop_interval", "kConfigMinStartStopInterval"},
    {"conf_update_interval", "kConfigUpdateInterval"},
    {"time", "kConfigTime"},
    {"lang", "kConfigLang"},
};

inline constexpr KeyMapping kViewFunctionKeys[] = {
    {"vid", "kConfigVFVersion"},
    {"is_download", "kConfigEnableDownload"},
};

}  // namespace vlconfig
