/*
 * Drives a window the way a test's finger and keyboard would. Finders walk the shown view tree
 * front-most first, and the tap helpers first explain why a view cannot be tapped before sending
 * touches. Each tap, drag and typed text is followed by a turn of the main run loop so its
 * handlers run before the call returns. moveClock either advances a manual clock or really waits.
 * checkResting and snapshot lay the tree out first and report through DriverResult, and
 * checkResting's counts and unique findings pile up across calls.
 */
#include "platform/ui/TestDriver.h"

#include <algorithm>
#include <optional>
#include <typeinfo>

#include "platform/foundation/LongMainThreadWait.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/SegmentedControl.h"

namespace platform {

namespace {

// The phone's pixels per point, as the snapshots and the window draw.
constexpr double kDeviceScale = 2;

// Views almost fully transparent count as hidden, as do hidden ones.
bool shown(const View& v) { return !v.isHidden() && v.alpha() >= 0.01; }

// Front-most first: later siblings, and children before their parent.
void collect(const std::shared_ptr<View>& v, const Rect& screen, const View& root,
             const std::function<bool(const View&)>& match, std::vector<std::shared_ptr<View>>& out) {
    // A hidden view hides its whole subtree, so nothing under it is collected.
    if (!shown(*v)) return;
    auto& subs = v->subviews();
    // Later siblings are visited first and children are added before their parent, so out starts
    // with what lies on top.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) collect(*it, screen, root, match, out);
    // The view's bounds are taken into the root's coordinates, so only views that reach into the
    // screen rect match.
    if (match(*v) && v->convertRectTo(v->bounds(), &root).intersects(screen)) out.push_back(v);
}

std::string describe(const View& v) {
    // The dynamic type's name as the standard library reports it, followed by the accessibility
    // text when there is any.
    std::string name = typeid(v).name();
    std::string text = v.accessibilityText();
    return text.empty() ? name : name + " \"" + text + "\"";
}

// The segment of a segmented control titled text, in the control's coordinates.
std::optional<Rect> segmentShowing(const View& view, const std::string& text) {
    // Anything but a segmented control, or an empty text, has no segment to offer.
    auto segments = dynamic_cast<const SegmentedControl*>(&view);
    if (!segments || text.empty()) return std::nullopt;
    for (int i = 0; i < segments->numberOfSegments(); ++i)
        if (segments->titleForSegment(i) == text) return segments->segmentRect(i);
    return std::nullopt;
}

}  // namespace

TestDriver::TestDriver(std::shared_ptr<Window> window, std::shared_ptr<SnapshotWriter> snapshots)
    : window_(std::move(window)), snapshots_(std::move(snapshots)) {}

std::vector<std::shared_ptr<View>> TestDriver::findAll(const std::function<bool(const View&)>& match) const {
    std::vector<std::shared_ptr<View>> out;
    if (!window_) return out;
    // Layout is brought up to date first so the frames searched are the ones shown.
    window_->layoutTree();
    collect(window_, window_->bounds(), *window_, match, out);
    return out;
}

std::shared_ptr<View> TestDriver::findByTag(int tag) const {
    auto all = findAll([tag](const View& v) { return v.tag() == tag; });
    // front() is the front-most match.
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<View> TestDriver::findByText(const std::string& text) const {
    auto all = findAll([&](const View& v) { return v.accessibilityText() == text; });
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<View> TestDriver::findContainingText(const std::string& part) const {
    auto all = findAll([&](const View& v) {
        auto t = v.accessibilityText();
        return !t.empty() && t.find(part) != std::string::npos;
    });
    return all.empty() ? nullptr : all.front();
}

bool TestDriver::isVisible(const View& view) const {
    if (!window_) return false;
    const View* v = &view;
    // Walks up the superviews; a chain that ends without reaching the window means the view is not
    // on screen.
    for (; v; v = v->superview().get()) {
        if (!shown(*v)) return false;
        if (v == window_.get()) return true;
    }
    return false;
}

std::string TestDriver::whyNotTappable(const std::shared_ptr<View>& view) const {
    if (!view) return "no such view";
    return whyNotTappableAt(view, view->bounds().center());
}

std::string TestDriver::whyNotTappableAt(const std::shared_ptr<View>& view, Point local) const {
    if (!view) return "no such view";
    if (!window_) return "no window";
    window_->layoutTree();
    // The reasons are tried in order from absent to covered, and the first that holds is returned;
    // an empty string means tappable.
    if (!view->isDescendantOfOrSelf(*window_)) return describe(*view) + " is not on the screen";
    if (!isVisible(*view)) return describe(*view) + " is hidden";
    Point centre = view->convertPointTo(local, window_.get());
    if (!window_->bounds().contains(centre)) return describe(*view) + " is outside the screen";
    auto hit = window_->hitTest(centre);
    if (!hit) return describe(*view) + " does not take touches";
    // The touch lands on the view itself or on one of its children. If the hit view is an
    // ancestor, the view passes touches upward; anything else lies on top of it.
    if (hit.get() != view.get() && !hit->isDescendantOf(*view)) {
        if (view->isDescendantOf(*hit)) return describe(*view) + " does not take touches";
        return describe(*view) + " is covered by " + describe(*hit);
    }
    return {};
}

DriverResult TestDriver::tap(const std::shared_ptr<View>& view) {
    if (auto why = whyNotTappable(view); !why.empty()) return DriverResult::failure(why);
    return tapAt(view->convertPointTo(view->bounds().center(), window_.get()));
}

DriverResult TestDriver::tapText(const std::string& text) {
    auto showing = findAll([&](const View& v) { return v.accessibilityText() == text; });
    // No view has this as its whole text, so segments titled with it are tried.
    if (showing.empty()) return tapRegionShowing(text);
    // A finger goes for the button, not for a title that happens to say the same.
    for (const auto& candidate : showing)
        if (dynamic_cast<const Control*>(candidate.get()) && whyNotTappable(candidate).empty()) return tap(candidate);
    auto view = showing.front();
    // A person taps the words; a label that takes no touches passes them to
    // what holds it (a row, a button), which is then what gets the tap.
    if (auto why = whyNotTappable(view); !why.empty()) {
        // A label that is shown but passes touches up can still be tapped at its centre, as long
        // as what gets the touch contains it.
        Point centre = view->convertPointTo(view->bounds().center(), window_.get());
        auto hit = isVisible(*view) && window_->bounds().contains(centre) ? window_->hitTest(centre) : nullptr;
        if (!hit || !view->isDescendantOf(*hit)) return DriverResult::failure(why);
        return tapAt(centre);
    }
    return tap(view);
}

DriverResult TestDriver::tapRegionShowing(const std::string& text) {
    auto holders = findAll([&](const View& v) { return segmentShowing(v, text).has_value(); });
    if (holders.empty()) return DriverResult::failure("no visible view shows \"" + text + "\"");
    const auto& holder = holders.front();
    Point local = segmentShowing(*holder, text)->center();
    if (auto why = whyNotTappableAt(holder, local); !why.empty()) return DriverResult::failure(why);
    return tapAt(holder->convertPointTo(local, window_.get()));
}

DriverResult TestDriver::tapTag(int tag) {
    auto view = findByTag(tag);
    if (!view) return DriverResult::failure("no visible view has tag " + std::to_string(tag));
    return tap(view);
}

DriverResult TestDriver::tapAt(Point p) {
    if (!window_) return DriverResult::failure("no window");
    // A loop turn after touch-down and after touch-up lets each handler run, and any work it
    // queues, before the next event.
    window_->touchDown(p);
    RunLoop::main().runOnce();
    window_->touchUp(p);
    RunLoop::main().runOnce();
    return DriverResult::success();
}

DriverResult TestDriver::longPress(const std::shared_ptr<View>& view, double seconds) {
    if (auto why = whyNotTappable(view); !why.empty()) return DriverResult::failure(why);
    Point p = view->convertPointTo(view->bounds().center(), window_.get());
    window_->touchDown(p);
    // The finger stays down for the given time, on the manual clock or in real time.
    moveClock(seconds);
    window_->touchUp(p);
    RunLoop::main().runOnce();
    return DriverResult::success();
}

DriverResult TestDriver::drag(Point from, Point to, double seconds, int steps) {
    if (!window_) return DriverResult::failure("no window");
    // steps is at least 1, and the finger moves evenly: steps = 4 from (0,0) to (100,0) passes x =
    // 25, 50, 75, 100.
    steps = std::max(1, steps);
    window_->touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        moveClock(seconds / steps);
        double f = double(i) / steps;
        window_->touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    window_->touchUp(to);
    RunLoop::main().runOnce();
    return DriverResult::success();
}

// Typed and deleted text is input handled in the loop's turn, as a touch is:
// what its handler waits for holds the window that turn.
DriverResult TestDriver::typeText(const std::shared_ptr<View>& view, const std::string& text) {
    if (!view) return DriverResult::failure("no such view");
    if (!view->canBecomeFirstResponder()) return DriverResult::failure(describe(*view) + " takes no text");
    // Focus is first sought by a tap; becomeFirstResponder is asked only if the tap did not give
    // it.
    if (!view->isFirstResponder()) {
        if (auto r = tap(view); !r) return r;
        if (!view->isFirstResponder() && !view->becomeFirstResponder())
            return DriverResult::failure(describe(*view) + " refused the focus");
    }
    {
        // The insert runs inside an InTurn scope, as input handled in a loop turn would.
        LongMainThreadWait::InTurn turn;
        view->insertText(text);
    }
    RunLoop::main().runOnce();
    return DriverResult::success();
}

DriverResult TestDriver::typeText(const std::string& text) {
    auto focus = window_ ? window_->firstResponder() : nullptr;
    if (!focus) return DriverResult::failure("nothing has the focus");
    {
        LongMainThreadWait::InTurn turn;
        focus->insertText(text);
    }
    RunLoop::main().runOnce();
    return DriverResult::success();
}

DriverResult TestDriver::deleteBackward(int times) {
    auto focus = window_ ? window_->firstResponder() : nullptr;
    if (!focus) return DriverResult::failure("nothing has the focus");
    {
        LongMainThreadWait::InTurn turn;
        // A times of zero or less deletes nothing.
        for (int i = 0; i < times; ++i) focus->deleteBackward();
    }
    return DriverResult::success();
}

DriverResult TestDriver::advance(double seconds) {
    moveClock(seconds);
    return checkResting();
}

void TestDriver::moveClock(double seconds) {
    auto& loop = RunLoop::main();
    // A manual clock jumps ahead; otherwise the loop runs for the whole time, since its condition
    // never becomes true.
    if (loop.manualClock()) loop.advanceSeconds(seconds);
    else loop.runUntil([] { return false; }, platform::seconds(seconds));
    loop.runOnce();
}

DriverResult TestDriver::checkResting() {
    if (!window_) return DriverResult::failure("no window");
    window_->layoutTree();
    // Views are checked against the pixel grid at the device's 2 pixels per point.
    const PixelGridReport grid = checkPixelGrid(*window_, kDeviceScale);
    // The totals accumulate over every call to checkResting.
    ++restChecks_.steps;
    restChecks_.views += grid.checked;
    restChecks_.off += long(grid.off.size());
    if (grid.off.empty()) return DriverResult::success();
    std::string why = std::to_string(grid.off.size()) + " view(s) rest off the pixel grid:";
    for (const auto& finding : grid.off) {
        std::string line = finding.view + ": " + finding.what;
        why += "\n  " + line;
        // restFindings_ keeps each distinct line once across all calls, while the failure text
        // lists every finding of this call.
        if (std::find(restFindings_.begin(), restFindings_.end(), line) == restFindings_.end())
            restFindings_.push_back(line);
    }
    return DriverResult::failure(why);
}

DriverResult TestDriver::snapshot(const std::filesystem::path& path) {
    if (!window_) return DriverResult::failure("no window");
    if (!snapshots_) return DriverResult::failure("no renderer to take snapshots with");
    window_->layoutTree();
    // The write reports failure only through its return value, which becomes the failure text
    // naming the path.
    if (!snapshots_->writePng(*window_, path)) return DriverResult::failure("cannot write " + path.string());
    return DriverResult::success();
}

}  // namespace platform
