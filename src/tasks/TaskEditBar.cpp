/*
 * Builds the send button shared by the task edit bars and decides whether an edit to a text field
 * may go in under the task text length limit.
 */
#include "tasks/TaskEditBar.h"

#include "common/TextLimit.h"

std::shared_ptr<platform::Button> TaskEditBar::sendButton(platform::Rect frame, std::function<void()> tapped) {
    auto button = std::make_shared<platform::Button>(frame);
    button->setImage(platform::Image::named("task_send1@2x", {48, 28}));
    button->setImage(platform::Image::named("task_send2@2x", {48, 28}), platform::ControlState::Highlighted);
    button->setImageEdgeInsets({7, 1, 7, 1});
    button->addAction(platform::ControlEvent::TouchUpInside,
                      [tapped = std::move(tapped)](const std::shared_ptr<platform::Control>&) { tapped(); });
    return button;
}

bool TaskEditBar::allowsChange(const platform::TextField& field, const platform::TextField& barField,
                               platform::TextRange range, const std::string& replacement) {
    // Fields are compared by address, so only the bar's own field instance is limited.
    if (&field != &barField) return true;
    return TextLimit::allowsInsertion(field.text(), range, replacement);
}
