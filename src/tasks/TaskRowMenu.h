#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

class VLFloatMenu;

// The two-button pop-up of a task screen's rows (edit and delete on one's own
// tasks, reply and adopt on a task's answers), over a mask that closes it
// when touched. The buttons carry the row they were opened for in their tags.
class TaskRowMenu {
public:
    using Action = std::function<void(const std::shared_ptr<platform::Control>& sender)>;

    // Makes the mask over maskFrame and the two titled buttons; all stay
    // empty until then.
    void build(platform::Rect maskFrame, std::function<void()> maskTouched, const char* firstKey, Action first,
               const char* secondKey, Action second);

    // Opens the menu over host beside the tapped row button.
    void show(const std::shared_ptr<platform::View>& host, const platform::Control& sender);
    void close();

    const std::shared_ptr<platform::Button>& mask() const { return mask_; }
    const std::shared_ptr<VLFloatMenu>& menu() const { return menu_; }
    const std::shared_ptr<platform::Button>& first() const { return first_; }
    const std::shared_ptr<platform::Button>& second() const { return second_; }

private:
    std::shared_ptr<platform::Button> mask_;
    std::shared_ptr<VLFloatMenu> menu_;
    std::shared_ptr<platform::Button> first_;
    std::shared_ptr<platform::Button> second_;
};
