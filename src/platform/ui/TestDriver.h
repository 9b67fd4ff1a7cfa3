#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PixelGrid.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

// What the driver's steps answer: ok, or why the step could not be done.
struct DriverResult {
    bool ok = true;
    std::string error;
    static DriverResult success() { return {}; }
    static DriverResult failure(std::string why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

// Writes a picture of a window; the renderer provides one.
class SnapshotWriter {
public:
    virtual ~SnapshotWriter() = default;
    virtual bool writePng(Window& window, const std::filesystem::path& path) = 0;
};

// Drives the program the way a person would, through the window only:
// finds views, taps them through hit testing (a view that is hidden,
// covered or outside the screen cannot be tapped), types into the focused
// field, moves the run loop's clock and takes snapshots. Look-ups lay the
// tree out first and search front-most first among visible views.
class TestDriver {
public:
    explicit TestDriver(std::shared_ptr<Window> window, std::shared_ptr<SnapshotWriter> snapshots = nullptr);

    const std::shared_ptr<Window>& window() const { return window_; }

    // --- finding (visible views only: not hidden, not transparent, on screen) ---
    std::shared_ptr<View> findByTag(int tag) const;
    std::shared_ptr<View> findByText(const std::string& text) const;  // accessibilityText() equal
    std::shared_ptr<View> findContainingText(const std::string& part) const;
    template <class T>
    std::shared_ptr<T> findByClass(std::size_t index = 0) const {
        auto all = findAll([](const View& v) { return dynamic_cast<const T*>(&v) != nullptr; });
        return index < all.size() ? std::dynamic_pointer_cast<T>(all[index]) : nullptr;
    }
    // Every visible view matching, front-most first.
    std::vector<std::shared_ptr<View>> findAll(const std::function<bool(const View&)>& match) const;
    // Whether view and all its ancestors are shown (not hidden, alpha >= 0.01) in the window.
    bool isVisible(const View& view) const;

    // --- touching ---
    // Touch down and up at the view's centre, after checking that hit
    // testing there reaches the view (or one of its subviews).
    DriverResult tap(const std::shared_ptr<View>& view);
    // Taps the words: a control showing them beats a label with the same
    // words (a screen's title above its button); a label that takes no
    // touches passes the tap to the view holding it (a table row, say), as
    // under a finger; words shown by a piece of a control (a segment) tap
    // that piece.
    DriverResult tapText(const std::string& text);
    DriverResult tapTag(int tag);
    DriverResult tapAt(Point windowPoint);
    // Holds the finger on the view for seconds of the run loop's clock.
    DriverResult longPress(const std::shared_ptr<View>& view, double seconds = 1);
    // Drags from one window point to another in steps over seconds.
    DriverResult drag(Point from, Point to, double seconds = 0.3, int steps = 10);

    // --- typing ---
    // Taps the view (so it becomes first responder) and types text into it.
    DriverResult typeText(const std::shared_ptr<View>& view, const std::string& text);
    // Types into whatever is first responder now.
    DriverResult typeText(const std::string& text);
    DriverResult pressReturn() { return typeText("\n"); }
    DriverResult deleteBackward(int times = 1);

    // --- time and pictures ---
    // Moves the clock on; answers whether what then rests lies on the pixel
    // grid (checkResting()).
    DriverResult advance(double seconds);
    DriverResult snapshot(const std::filesystem::path& path);

    // --- at rest ---
    // Whether every view that has come to rest lies on the device's pixel
    // grid (the phone's scale, 2): the failure names each one that does
    // not. advance() asks it as it ends; what it found is kept, each finding
    // once, in restFindings(), and what it looked at counted in restChecks().
    DriverResult checkResting();
    const std::vector<std::string>& restFindings() const { return restFindings_; }
    struct RestChecks {
        int steps = 0;
        long views = 0;
        long off = 0;
    };
    const RestChecks& restChecks() const { return restChecks_; }

    // Why the view cannot be tapped, or nullopt-like empty when it can.
    std::string whyNotTappable(const std::shared_ptr<View>& view) const;

private:
    // Why a touch at the view's local point would not reach it ("" when it would).
    std::string whyNotTappableAt(const std::shared_ptr<View>& view, Point local) const;
    // Moves the clock on and runs what came due; no look at the rest (a
    // finger may still be down).
    void moveClock(double seconds);
    // Taps the segment titled text of a segmented control.
    DriverResult tapRegionShowing(const std::string& text);

    std::shared_ptr<Window> window_;
    std::shared_ptr<SnapshotWriter> snapshots_;
    RestChecks restChecks_;
    std::vector<std::string> restFindings_;
};

}  // namespace platform
