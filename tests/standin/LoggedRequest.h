#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
}

namespace standin {

// One part of a multipart body as it arrived.
struct LoggedPart {
    std::string name;
    std::string fileName;  // empty for a plain form field
    std::string contentType;
    std::string data;
};

// What the stand-in saw of one request, decoded, for tests to check.
struct LoggedRequest {
    std::string method;
    std::string path;  // with its leading '/', without the query
    std::multimap<std::string, std::string> query;
    // Form fields: from a url-encoded body, or the multipart parts that carry
    // no file name.
    std::multimap<std::string, std::string> form;
    std::vector<LoggedPart> parts;  // every multipart part, in order
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;  // the raw body, except for multipart bodies

    std::optional<std::string> queryValue(const std::string& name) const;
    std::optional<std::string> formValue(const std::string& name) const;
    // The query value, else the form value (the web API takes either).
    std::optional<std::string> param(const std::string& name) const;
    std::optional<std::string> header(const std::string& name) const;
    const LoggedPart* part(const std::string& name) const;
};

// Decodes application/x-www-form-urlencoded text ('+' is a space).
std::multimap<std::string, std::string> parseFormText(const std::string& text);

// The request line, query and headers; the body is filled by the caller.
LoggedRequest logRequestHead(const httplib::Request& request);

}  // namespace standin
