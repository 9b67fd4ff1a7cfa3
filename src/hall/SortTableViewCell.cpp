/*
 * Builds a sort row from a 120×44 white button with a black 14-point title and a 1-point light
 * gray line along its top.
 */
#include "hall/SortTableViewCell.h"

#include "kit/ShellColors.h"

SortTableViewCell::SortTableViewCell() : TableViewCell(Style::Default, kReuseIdentifier) {
    typeNameButton = std::make_shared<platform::Button>(platform::Rect(0, 0, 120, 44));
    typeNameButton->setBackgroundColor(platform::Color::white());
    typeNameButton->setTitleColor(platform::Color::black());
    typeNameButton->titleLabel()->setFont(platform::Font::system(14));
    addSubview(typeNameButton);
    topLine = std::make_shared<platform::View>(platform::Rect(0, 0, 120, 1));
    topLine->setBackgroundColor(rgb(238, 238, 238));
    // The line lies over the button, so it takes no touches and a tap on it reaches the button
    // beneath.
    topLine->setUserInteractionEnabled(false);
    addSubview(topLine);
}
