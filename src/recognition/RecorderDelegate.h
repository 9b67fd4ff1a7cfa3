#pragma once

#include <optional>
#include <string>

// What the listening screen and the history screen hear from the engine.
class RecorderDelegate {
public:
    virtual ~RecorderDelegate() = default;
    // A capture error held back until a manual start.
    virtual void onError(const std::string& message) = 0;
    // The answer of a manual run or a saved recording (JSON text), nullopt
    // when there is none. Always on the main thread.
    virtual void onResult(const std::optional<std::string>& answer) = 0;
    // The recording of a manual run, by name in the documents directory;
    // insertIntoHistory is true for a run made without a network (to be
    // recognised later). On the main queue.
    virtual void onSaveFile(const std::string& fileName, bool insertIntoHistory) = 0;
};
