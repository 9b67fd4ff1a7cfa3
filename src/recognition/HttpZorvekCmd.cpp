/*
 * Keeps a command's fields as an ordered list headed by "cmd". Lookups scan it linearly from the
 * front.
 */
#include "recognition/HttpZorvekCmd.h"

HttpZorvekCmd::HttpZorvekCmd(std::string cmdType) : cmdType_(std::move(cmdType)) {
    param_.emplace_back("cmd", cmdType_);
}

void HttpZorvekCmd::addParam(HttpZorvekValue value, const std::string& key) {
    // A repeated key is ignored, so addParam(x, "cmd") leaves the command type untouched.
    if (hasKey(key)) return;
    param_.emplace_back(key, std::move(value));
}

const HttpZorvekValue* HttpZorvekCmd::getDataForKey(const std::string& key) const {
    for (const auto& [name, value] : param_)
        if (name == key) return &value;
    return nullptr;
}

const std::string* HttpZorvekCmd::getTextForKey(const std::string& key) const {
    const HttpZorvekValue* value = getDataForKey(key);
    return value ? std::get_if<std::string>(value) : nullptr;
}
