/*
 * Turns an httplib request into a LoggedRequest and answers lookups on it. logRequestHead copies
 * the method, path, the query params httplib has already decoded, and the headers under
 * lower-cased names; parseFormText decodes url-encoded text into a multimap for the caller to put
 * in the form. Header lookups lower-case the asked name so they match the stored keys. param looks
 * in the query first and falls back to the form.
 */
#include "standin/LoggedRequest.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace standin {

namespace {

// When a name repeats, multimap::find may return any of its values, so a repeated field yields one
// of them and not a fixed one.
std::optional<std::string> first(const std::multimap<std::string, std::string>& values, const std::string& name) {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' is decoded only when two hex digits follow it; otherwise it is kept as is. For example
// "a%2Bb+c" gives "a+b c", and "50%" stays "50%".
std::string decodeComponent(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::optional<std::string> LoggedRequest::queryValue(const std::string& name) const { return first(query, name); }

std::optional<std::string> LoggedRequest::formValue(const std::string& name) const { return first(form, name); }

std::optional<std::string> LoggedRequest::param(const std::string& name) const {
    if (auto value = queryValue(name)) return value;
    return formValue(name);
}

std::optional<std::string> LoggedRequest::header(const std::string& name) const {
    return first(headers, lowerCase(name));
}

const LoggedPart* LoggedRequest::part(const std::string& name) const {
    for (const auto& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

std::multimap<std::string, std::string> parseFormText(const std::string& text) {
    std::multimap<std::string, std::string> fields;
    size_t start = 0;
    // After a trailing '&', start equals text.size() and one empty pair is read and skipped; then
    // start passes the end and the loop stops. For example "a=1&&b" gives a="1" and b="".
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            size_t equals = pair.find('=');
            std::string name = pair.substr(0, equals);
            // A pair without '=' becomes a name with an empty value.
            std::string value = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
            fields.emplace(decodeComponent(name), decodeComponent(value));
        }
        start = end + 1;
    }
    return fields;
}

LoggedRequest logRequestHead(const httplib::Request& request) {
    LoggedRequest logged;
    logged.method = request.method;
    logged.path = request.path;
    for (const auto& [name, value] : request.params) logged.query.emplace(name, value);
    // Stored lower-cased so that header() finds a value whatever case the sender used.
    for (const auto& [name, value] : request.headers) logged.headers.emplace(lowerCase(name), value);
    return logged;
}

}  // namespace standin
