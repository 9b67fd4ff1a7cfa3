#pragma once

// What a screen that offers a song for sharing hears from its share menu.
// A plain interface (no platform::Object base) so a screen can implement it
// beside its view-controller base without a second Object subobject; the
// shell's seam casts the Object it is given to this interface.
//
// onShareSuccess / onShareError / onShareCancel may arrive on whatever thread
// the sharing service reports on; owners move their own work to the main queue.
class VLShareMenuDelegate {
public:
    virtual ~VLShareMenuDelegate() = default;
    // The sharing service reported success.
    virtual void onShareSuccess() = 0;
    // A pre-fetch failed, or the sharing service reported failure.
    virtual void onShareError() = 0;
    // The user cancelled in the sharing service.
    virtual void onShareCancel() = 0;
    // The user chose the application's own hall (the owner opens the composer).
    virtual void onShareToZorvek() = 0;
};
