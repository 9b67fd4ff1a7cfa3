#pragma once

#include <optional>
#include <string>
#include <string_view>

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
// Lets go of this thread's measuring layout, font descriptions and Pango
// font map, holding FontCacheLock: what a thread that measured text does
// before it ends (the font map's own release at the thread's end would let
// go of fonts without the lock).
void releaseThreadText();
// No text is laid out wider or taller than this, in points (the row-height
// rules measure within 9999): what lies past it is never seen.
inline constexpr double kLargestTextExtent = 10000;

// Texts from outside may be megabytes long, and laying one out costs some
// hundred bytes and a microsecond a character however little of it shows.
// This is the length in bytes of the longest start of utf8, in whole
// characters, that a box of that shape could show at the most: every line as
// full as the narrowest characters of our faces make it (a quarter em), every
// line one em high. maxWidth and maxHeight 0 stand for kLargestTextExtent;
// maxLines counts only where the layout counts lines (a width is set, or one
// line). Marks that stack on a character (accents, joiners) count with it,
// a few in a row; the cut falls between grapheme clusters. Whatever its
// characters, a text is never cut where it could show.
std::size_t shownLength(std::string_view utf8, const Font& font, double maxWidth, int maxLines, double maxHeight);

// maxWidth 0: unlimited; maxLines 0: as many as needed, or as the height
// holds when maxHeight is above 0; text that does not fit the lines ends in
// an ellipsis. Only the text's shownLength is laid out; a text cut there
// ends in an ellipsis too.
void configure(PangoLayout* layout, const std::string& utf8, const Font& font, double maxWidth, int maxLines,
               TextAlignment alignment = TextAlignment::Left, double maxHeight = 0);

// The byte index of the character drawn at point (relative to the text's
// top-left corner) when the text is laid out in maxWidth; nullopt off the text.
std::optional<std::size_t> characterIndexAt(const std::string& utf8, const Font& font, double maxWidth, Point point);

// Where the caret before the character at byte index stands, relative to the
// text's top-left corner (zero width, a line tall).
Rect caretRect(const std::string& utf8, const Font& font, double maxWidth, std::size_t index);

}  // namespace textlayout
}  // namespace platform
