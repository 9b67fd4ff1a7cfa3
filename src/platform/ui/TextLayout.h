#pragma once

#include <optional>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;

namespace platform {

// The one place that turns (text, font, width, lines) into a Pango layout,
// shared by text measuring and the renderer so both agree to the point.
// Every face falls back to the CJK font, so Chinese text draws.
namespace textlayout {

inline constexpr const char* kFamilies = "WenQuanYi Micro Hei, DejaVu Sans";

// Sets hinting off on the context, so sizes scale linearly with the screen.
void prepareContext(PangoContext* context);

// A layout for measuring only, one per thread, prepared like the drawing ones.
PangoLayout* measuringLayout();
// maxWidth 0: unlimited; maxLines 0: as many as needed; text that does not
// fit the lines ends in an ellipsis.
void configure(PangoLayout* layout, const std::string& utf8, const Font& font, double maxWidth, int maxLines,
               TextAlignment alignment = TextAlignment::Left);

// The byte index of the character drawn at point (relative to the text's
// top-left corner) when the text is laid out in maxWidth; nullopt off the text.
std::optional<std::size_t> characterIndexAt(const std::string& utf8, const Font& font, double maxWidth, Point point);

// Where the caret before the character at byte index stands, relative to the
// text's top-left corner (zero width, a line tall).
Rect caretRect(const std::string& utf8, const Font& font, double maxWidth, std::size_t index);

}  // namespace textlayout
}  // namespace platform
