#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

// What the edit bars of the task screens (answering a task, writing a task's
// text) share: the send button, and the length limit of the bar's field.
class TaskEditBar {
public:
    static std::shared_ptr<platform::Button> sendButton(platform::Rect frame, std::function<void()> tapped);

    // Whether the change may go into field: any change to another field than
    // the bar's own, or one that keeps the text within the task text limit.
    static bool allowsChange(const platform::TextField& field, const platform::TextField& barField,
                             platform::TextRange range, const std::string& replacement);
};
