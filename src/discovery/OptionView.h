#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

// The per-song option sheet: three buttons, top to bottom. Flag 0 builds
// the Chinese layout (share, music videos, download, with icons); any other
// flag the international one (share, "Youtube", the store's badge).
class OptionView : public platform::View {
public:
    static constexpr double kHeight = 137;

    OptionView(platform::ConstructionKey, platform::Rect frame, int flag);

    const std::shared_ptr<platform::Button>& firstBtn() const { return firstBtn_; }
    const std::shared_ptr<platform::Button>& secondBtn() const { return secondBtn_; }
    const std::shared_ptr<platform::Button>& thirdBtn() const { return thirdBtn_; }

private:
    void didConstruct() override;
    void addButtons();
    void addSubViewsOfChinese();
    void addSubViewsOfForeign();

    std::shared_ptr<platform::Button> firstBtn_;
    std::shared_ptr<platform::Button> secondBtn_;
    std::shared_ptr<platform::Button> thirdBtn_;
    int flag_;
};
