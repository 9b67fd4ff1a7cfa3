#pragma once

#include <string>

// What the recognition-history screen asks of the screen that opened it:
// open a stored answer's song, or its candidates.
class HistoryViewDelegate {
public:
    virtual ~HistoryViewDelegate() = default;
    virtual void goSingleResult(const std::string& answer) = 0;
    virtual void goMultiResult(const std::string& answer) = 0;
};
