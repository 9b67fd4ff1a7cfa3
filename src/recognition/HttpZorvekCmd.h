#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Raw bytes in a command (the audio part), kept apart from text so the
// request writer knows which value becomes the audio part.
struct HttpZorvekBytes {
    std::string data;
    bool operator==(const HttpZorvekBytes&) const = default;
};

// A command field: text (sent enciphered), bytes (sent as the audio part) or
// a number (kept for the worker, never sent).
using HttpZorvekValue = std::variant<std::string, HttpZorvekBytes, long long>;
using HttpZorvekParams = std::vector<std::pair<std::string, HttpZorvekValue>>;

// One command of a recognition session: "start", "resume" or "stop" with its
// fields. A field, once set, is never replaced, so a command sent again goes
// out exactly as it did the first time.
class HttpZorvekCmd {
public:
    static constexpr const char* kStart = "start";
    static constexpr const char* kResume = "resume";
    static constexpr const char* kStop = "stop";

    explicit HttpZorvekCmd(std::string cmdType);
    static std::shared_ptr<HttpZorvekCmd> make(std::string cmdType) {
        return std::make_shared<HttpZorvekCmd>(std::move(cmdType));
    }

    // Stores value under key unless key is already present.
    void addParam(HttpZorvekValue value, const std::string& key);
    // nullptr when the key is absent.
    const HttpZorvekValue* getDataForKey(const std::string& key) const;
    // The text under key, or nullptr when absent or not text.
    const std::string* getTextForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const { return getDataForKey(key) != nullptr; }
    const std::string& getCmdType() const { return cmdType_; }
    // Fields in the order they were added.
    const HttpZorvekParams& getParam() const { return param_; }

private:
    std::string cmdType_;
    HttpZorvekParams param_;
};
