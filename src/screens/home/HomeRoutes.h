#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

class HistoryViewDelegate;
class Track;

// The screens the home screen opens, as named seams: defaults() wires the
// program's screens; tests replace single entries to watch them.
struct HomeRoutes {
    // The song screen for one song, presented over the presenter.
    std::function<void(const std::shared_ptr<platform::ViewController>& presenter, const std::shared_ptr<Track>& track,
                       bool fromRecorder)>
        presentSingle;
    // The candidates screen for a whole answer text.
    std::function<void(const std::string& answer)> showMultiResult;
    std::function<void()> showTextSearch;
    // The recognition history; showAutoFirst opens it on the automatic list.
    std::function<void(bool showAutoFirst, std::weak_ptr<HistoryViewDelegate> delegate)> showHistory;
    // The task composer for the last failed recording.
    std::function<void()> showTaskComposer;

    static HomeRoutes defaults();
};
