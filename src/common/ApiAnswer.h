#pragma once

#include <string>

#include <nlohmann/json.hpp>

// A web-API answer read by the usual convention: a JSON object whose integer
// "status" 1 means success with the payload under "data"; status 0 with msg
// "not login" means the user's session is gone.
struct ApiAnswer {
    enum class Kind { Success, NotLogin, Failure };
    Kind kind = Kind::Failure;
    nlohmann::json root;  // the decoded object (null when the bytes were no object)
    nlohmann::json data;  // root["data"] on success, else null
    std::string msg;

    bool ok() const { return kind == Kind::Success; }
    static ApiAnswer parse(const std::string& bytes);
    // Any JSON value at the top, or nullopt-like discarded value for garbage.
    static nlohmann::json decode(const std::string& bytes);
};
