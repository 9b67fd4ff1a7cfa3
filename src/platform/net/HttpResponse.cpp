/*
 * Answers questions about a response's headers, looked up by lower-case name: the media type and
 * charset from Content-Type, both trimmed and in lower case, and the Date header, parsed by
 * libcurl into seconds since 1970.
 */
#include <algorithm>
#include <cctype>
#include <string_view>

#include <curl/curl.h>

#include "platform/net/HttpClient.h"

namespace platform {

namespace {

// The cast to unsigned char keeps std::isspace defined for bytes above 127.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

// Media types and charset names are case-insensitive; both are answered in
// lower case so callers compare plain strings.
std::string HttpResponse::contentType() const {
    auto it = headers.find("content-type");
    if (it == headers.end()) return {};
    std::string_view value = it->second;
    // Example: " Text/HTML ; charset=UTF-8" gives "text/html"; with no ';' the whole value is
    // taken.
    return lowerCase(trim(value.substr(0, value.find(';'))));
}

std::string HttpResponse::charset() const {
    auto it = headers.find("content-type");
    if (it == headers.end()) return {};
    std::string_view rest = it->second;
    auto semicolon = rest.find(';');
    // Each pass moves past one ';' and reads up to the next one; parts without '=' or with another
    // name are skipped, and the first charset wins, so "text/plain; q; Charset="UTF-8"" gives
    // "utf-8".
    while (semicolon != std::string_view::npos) {
        rest.remove_prefix(semicolon + 1);
        semicolon = rest.find(';');
        std::string_view parameter = trim(rest.substr(0, semicolon));
        auto equals = parameter.find('=');
        if (equals == std::string_view::npos) continue;
        if (lowerCase(trim(parameter.substr(0, equals))) != "charset") continue;
        std::string_view value = trim(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return lowerCase(value);
    }
    return {};
}

std::optional<double> HttpResponse::date() const {
    auto it = headers.find("date");
    if (it == headers.end()) return std::nullopt;
    // libcurl reads the three date forms HTTP allows; -1 is its "no date".
    const time_t seconds = curl_getdate(it->second.c_str(), nullptr);
    // Any negative result, -1 included, is taken as no date.
    if (seconds < 0) return std::nullopt;
    return static_cast<double>(seconds);
}

}  // namespace platform
