/*
 * Builds the shared parts of the account screens at fixed sizes: an input box with divider lines,
 * text fields placed inside it, and an action button. They share an 18-point left margin, a
 * 284-point width and 43-point rows. Colours and localized strings come from small helpers, and
 * the password check counts UTF-16 code units.
 */
#include "account/AccountForm.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Utf16.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Image.h"
#include "kit/ShellColors.h"

namespace {

constexpr double kBoxX = 18;
constexpr double kBoxWidth = 284;
constexpr double kRowHeight = 43;

platform::Color borderColor() { return rgb(182, 191, 195); }

}  // namespace

// Screens 568 points high or more get the 20-point shift; shorter ones get 0.
double AccountForm::lowOffset() { return platform::Device::screenHeight() >= 568 ? 20 : 0; }

std::string AccountForm::localized(const char* key) { return platform::Localization::shared().string(key); }

platform::Color AccountForm::background() { return rgb(246, 248, 249); }

std::shared_ptr<platform::View> AccountForm::makeInputBox(double y, double height,
                                                          std::initializer_list<double> lines) {
    // The line heights are relative to the box; each line is a half-point strip across the full
    // width in the border colour.
    auto box = std::make_shared<platform::View>(platform::Rect(kBoxX, y, kBoxWidth, height));
    box->setBackgroundColor(platform::Color::white());
    box->setBorderWidth(1);
    box->setBorderColor(borderColor());
    for (double lineY : lines) {
        auto line = std::make_shared<platform::View>(platform::Rect(0, lineY, kBoxWidth, 0.5));
        line->setBackgroundColor(borderColor());
        box->addSubview(line);
    }
    return box;
}

std::shared_ptr<platform::TextField> AccountForm::makeField(double y, double fontSize, const char* placeholderKey) {
    // At x 10 and 264 wide, the field leaves 10 points on each side inside the 284-wide box.
    auto field = std::make_shared<platform::TextField>(platform::Rect(10, y, 264, kRowHeight));
    field->setTextColor(platform::Color::black());
    field->setFont(platform::Font::system(fontSize));
    field->setReturnKeyType(platform::ReturnKeyType::Done);
    field->setPlaceholder(localized(placeholderKey));
    return field;
}

std::shared_ptr<platform::Button> AccountForm::makeActionButton(double y, const char* titleKey) {
    platform::Size size{kBoxWidth, kRowHeight};
    auto button = platform::construct<platform::Button>(platform::Rect(kBoxX, y, kBoxWidth, kRowHeight), localized(titleKey));
    button->setBackgroundImage(platform::Image::named("login_login1@2x", size));
    button->setBackgroundImage(platform::Image::named("login_login2@2x", size), platform::ControlState::Highlighted);
    button->setBorderWidth(1);
    button->setBorderColor(rgb(43, 141, 80));
    return button;
}

bool AccountForm::isAcceptablePassword(const std::string& text) {
    auto units = platform::utf16Length(text);
    // Units rather than bytes: "é" is two UTF-8 bytes but one unit, so six accented letters count
    // as 6.
    return units >= 6 && units <= 16;
}
