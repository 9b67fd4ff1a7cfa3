// A lyric whose lines wrap keeps its rows in order on the screen, each one
// drawn below the one before, while it follows the song, after a jump in the
// song and after the wheel scrolls it: read from the drawn pixels, since the
// tree can be wrong with itself and still agree with every frame drawn of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/ViewRenderer.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Window.h"
#include "player/LyricCell.h"
#include "player/LyricView.h"
#include "support/PlatformTest.h"
#include "support/window/WindowEvents.h"

namespace {

using platform::Rect;

const platform::Font kLyricFont = platform::Font::system(14);
constexpr double kLineWidth = 280;  // what a lyric row's text is drawn within

// The text of line i: every seventh wraps to three lines of the row.
std::string lineText(int i) {
    std::string text = "Line " + std::to_string(i);
    if (i % 7 != 0) return text;
    static const char* const words[] = {"lanterns", "drift", "over", "the", "harbour", "while", "slow",
                                        "boats", "carry", "night", "home", "across", "still", "water"};
    const double oneLine = platform::measureText(text, kLyricFont, kLineWidth).height;
    for (int w = 0; platform::measureText(text, kLyricFont, kLineWidth).height < 2.5 * oneLine; ++w)
        text += std::string(" ") + words[w % 14];
    return text;
}

constexpr int kLines = 95;

// Ninety-five lines, one every 0.4 s.
std::vector<LyricLine> wrappingLyric() {
    std::vector<LyricLine> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back({lineText(i), 40L * i});
    return lines;
}

// Where one row's text is drawn: its first and last device-pixel rows of ink.
struct Ink {
    int row;
    int top, bottom;
};

class LyricRowsOnScreenTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<platform::Window>();
        window->makeKeyAndVisible();
        view = platform::construct<LyricView>(Rect(0, 100, 320, 320));
        window->addSubview(view);
        events = std::make_unique<testsupport::WindowEvents>(window);
        ASSERT_TRUE(events->isOpen()) << SDL_GetError();
        view->setLrcArray(wrappingLyric());
        events->host().pumpEvents();
    }
    void TearDown() override {
        events.reset();
        PlatformTest::TearDown();
    }

    // The table's place on the screen, in device pixels.
    Rect tableOnScreen(double scale) const {
        const auto& table = view->table();
        const Rect r = table->superview()->convertRectTo(table->frame(), window.get());
        return Rect(r.minX() * scale, r.minY() * scale, r.width() * scale, r.height() * scale);
    }

    // The ink of each shown row, drawn alone at the clock's present as the
    // window draws it, top to bottom in row order.
    std::vector<Ink> inkOfRows() {
        platform::ViewRenderer whole(window->bounds().size);
        whole.render(*window);  // lays the tree out as a frame does
        const Rect area = tableOnScreen(whole.scale());
        std::vector<std::pair<int, std::shared_ptr<platform::TableViewCell>>> cells;
        for (const auto& cell : view->table()->visibleCells())
            if (auto at = view->table()->indexPathForCell(*cell)) cells.push_back({at->row, cell});
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Ink> found;
        platform::ViewRenderer alone(window->bounds().size);
        for (const auto& [row, cell] : cells) {
            for (const auto& [other, otherCell] : cells) otherCell->setHidden(other != row);
            alone.render(*window);
            int top = -1, bottom = -1;
            for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
                bool ink = false;
                for (int x = int(area.minX()); x < int(area.maxX()) && !ink; ++x) {
                    const platform::Color c = alone.pixel(x, y);
                    ink = std::max({c.red, c.green, c.blue}) > 0.25;
                }
                if (!ink) continue;
                if (top < 0) top = y;
                bottom = y;
            }
            if (top >= 0) found.push_back({row, top, bottom});
        }
        for (const auto& [row, cell] : cells) cell->setHidden(false);
        return found;
    }

    // Every shown row's text lies wholly below the text of the row before
    // it, no row between two shown ones is missing, and the lyric shows no
    // blank strip taller than a row at either end, unless the lyric ends
    // there; at least `atLeast` rows show text.
    void expectRowsInOrder(const std::string& when, std::size_t atLeast = 5) {
        SCOPED_TRACE(when);
        const auto ink = inkOfRows();
        ASSERT_GE(ink.size(), atLeast) << "rows with text on the screen";
        for (std::size_t i = 1; i < ink.size(); ++i) {
            EXPECT_GT(ink[i].top, ink[i - 1].bottom)
                << "Line " << ink[i].row << " (pixel rows " << ink[i].top << "-" << ink[i].bottom << ") against Line "
                << ink[i - 1].row << " (" << ink[i - 1].top << "-" << ink[i - 1].bottom << ")";
            EXPECT_EQ(ink[i].row, ink[i - 1].row + 1) << "the rows between are drawn too";
        }
        const Rect area = tableOnScreen(2);
        constexpr int kLongestBlank = 48;  // device pixels: one row's room
        if (ink.front().row > 0)
            EXPECT_LE(ink.front().top - area.minY(), kLongestBlank) << "blank above Line " << ink.front().row;
        if (ink.back().row < kLines - 1)
            EXPECT_LE(area.maxY() - 1 - ink.back().bottom, kLongestBlank) << "blank below Line " << ink.back().row;
    }

    // The lit row's text, where it is drawn now.
    std::optional<Ink> litInk() {
        for (const auto& ink : inkOfRows())
            if (ink.row == view->highlightedRow()) return ink;
        return std::nullopt;
    }

    // Moves the clock in steps, the window drawing each, and looks at the
    // rows after each step: during the scroll's animation and at rest.
    void passTime(double seconds, const std::string& when) {
        for (double step : {0.1, 0.1}) {
            advance(step);
            events->host().pumpEvents();
            expectRowsInOrder(when + ", " + std::to_string(step) + " s on");
        }
        advance(seconds - 0.2);
        events->host().pumpEvents();
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<LyricView> view;
    std::unique_ptr<testsupport::WindowEvents> events;
};

}  // namespace

TEST_F(LyricRowsOnScreenTest, WrappingRowsStayInOrderWhileTheLyricFollowsTheSong) {
    const double oneLine = platform::measureText("Line 1", kLyricFont, kLineWidth).height;
    ASSERT_GE(platform::measureText(lineText(7), kLyricFont, kLineWidth).height, 2.5 * oneLine)
        << "the long lines wrap to three";
    expectRowsInOrder("opened");
    for (long second = 1; second <= 37; ++second) {
        view->updateLyricWithTime(second);
        passTime(1, "at " + std::to_string(second) + " s");
        if (HasFailure()) return;
        // The lit line stands in the middle part of the lyric, where the
        // user looks for it, once the scroll has come to rest.
        auto lit = litInk();
        ASSERT_TRUE(lit) << "the lit line " << view->highlightedRow() << " is on the screen at " << second << " s";
        const Rect area = tableOnScreen(2);
        if (second >= 3 && second <= 34) {
            EXPECT_GT(lit->bottom, area.minY() + area.height() / 4) << second << " s";
            EXPECT_LT(lit->top, area.maxY() - area.height() / 4) << second << " s";
        }
    }
    expectRowsInOrder("at the end");
}

TEST_F(LyricRowsOnScreenTest, WrappingRowsStayInOrderAfterASeekAndAWheelScroll) {
    view->updateLyricWithTime(3);
    passTime(1, "at 3 s");
    struct Step {
        const char* what;
        long second;   // the song's place (-1: none)
        double wheel;  // notches of the wheel over the lyric (0: none)
    };
    const std::vector<Step> steps = {
        {"a seek far on", 30, 0},          {"a seek back", 6, 0},
        {"the wheel towards the end", -1, -6}, {"following after the wheel", 8, 0},
        {"the wheel back up", -1, 4},       {"a seek to the last lines", 37, 0},
        {"the wheel to the start", -1, 40}, {"a seek to the middle", 19, 0},
    };
    for (const auto& step : steps) {
        if (step.second >= 0) view->updateLyricWithTime(step.second);
        if (step.wheel != 0) events->wheel(160, 100 + 30 + 140, step.wheel);
        passTime(1, step.what);
        expectRowsInOrder(std::string(step.what) + ", at rest");
        if (HasFailure()) return;
    }
}
