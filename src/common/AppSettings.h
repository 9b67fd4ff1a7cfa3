#pragma once

#include <string>

// The application's configured values, with their defaults in one place
// (AppSettings.cpp). A settings file under the data root, or the file given
// with --settings, overrides them; see the README for the keys.
class AppSettings {
public:
    // Registers the defaults with platform::Settings (idempotent).
    static void registerDefaults();

    // Base address of the web API, ending in '/'.
    static std::string webApiBase();
    // Full address of a web-API path such as "apptest/v2.php/conf/get".
    static std::string webApiUrl(const std::string& path);
    // Base address of the push-registration server, ending in '/'.
    static std::string pushServerBase();
    // The built-in alternate recognition-server address.
    static std::string defaultAlternateIP();

    static std::string analyticsAppKey();
    static std::string sharingAppKey();

    // Any other configured text by key ("" when unknown).
    static std::string value(const std::string& key);
};
