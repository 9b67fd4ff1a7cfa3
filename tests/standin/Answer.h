#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace standin {

// What a route answers: status, body bytes, content type and extra headers.
struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;

    static Answer json(const nlohmann::json& value, int status = 200) {
        Answer answer;
        answer.status = status;
        answer.body = value.dump();
        return answer;
    }
    static Answer text(std::string body, std::string contentType = "text/plain; charset=utf-8", int status = 200) {
        Answer answer;
        answer.status = status;
        answer.body = std::move(body);
        answer.contentType = std::move(contentType);
        return answer;
    }
    // The web API's refusal: status 1 means success, 0 carries a message.
    static Answer refusal(const std::string& message) { return json({{"status", 0}, {"msg", message}}); }
    static Answer success() { return json({{"status", 1}}); }
};

}  // namespace standin
