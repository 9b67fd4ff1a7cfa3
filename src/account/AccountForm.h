#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

// The look shared by the login, registration and password-reset screens: a
// white input box with a thin grey-blue border and lines between its rows,
// text fields inside it, and the green action button.
class AccountForm {
public:
    // 20 points lower on the taller (640 x 1136 pixel) screen.
    static double lowOffset();
    static std::string localized(const char* key);

    // A box at (18, y), 284 wide, with 0.5-point lines at the given heights.
    static std::shared_ptr<platform::View> makeInputBox(double y, double height, std::initializer_list<double> lines);
    // A row field at (10, y) in the box, 264 x 43, black text.
    static std::shared_ptr<platform::TextField> makeField(double y, double fontSize, const char* placeholderKey);
    // The green button (18, y), 284 x 43.
    static std::shared_ptr<platform::Button> makeActionButton(double y, const char* titleKey);
    // The base screens' background.
    static platform::Color background();
    // Whether the text is 6 to 16 UTF-16 code units long.
    static bool isAcceptablePassword(const std::string& text);
};
