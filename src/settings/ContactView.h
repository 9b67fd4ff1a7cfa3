#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// One contact row of the about screen: a title and, right after it, its value.
class ContactView : public platform::View {
public:
    ContactView(platform::ConstructionKey, platform::Rect frame);

    void setTitleStr(const std::string& title, const std::string& msg);

    const std::shared_ptr<platform::Label>& titleLb() const { return titleLb_; }
    const std::shared_ptr<platform::Label>& msgLb() const { return msgLb_; }

private:
    void didConstruct() override;

    std::shared_ptr<platform::Label> titleLb_;
    std::shared_ptr<platform::Label> msgLb_;
};
