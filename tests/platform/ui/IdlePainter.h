/*
 * Every drawing call of platform::Painter gets an empty body, so the painter keeps no state and
 * each call returns at once whatever it is passed. Save and restore keep no stack here, so a
 * subclass that checks their pairing must count them itself.
 */
#pragma once

#include <string>

#include "platform/ui/Painter.h"

// A painter that draws nothing: tests derive from it and keep only the calls
// they look at.
class IdlePainter : public platform::Painter {
public:
    void save() override {}
    void restore() override {}
    void translate(double, double) override {}
    void concat(const platform::AffineTransform&) override {}
    void clipRect(platform::Rect, double) override {}
    void multiplyAlpha(double) override {}
    void fillRect(platform::Rect, platform::Color, double) override {}
    void strokeRect(platform::Rect, platform::Color, double, double) override {}
    void fillEllipse(platform::Rect, platform::Color) override {}
    void strokeEllipse(platform::Rect, platform::Color, double) override {}
    void drawLine(platform::Point, platform::Point, platform::Color, double) override {}
    // A test that looks for drawn text overrides this call, since the string and its rectangle go
    // nowhere here.
    void drawText(const std::string&, platform::Rect, const platform::Font&, platform::Color, platform::TextAlignment,
                  int) override {}
    void drawImage(const platform::Image&, platform::Rect) override {}
};
