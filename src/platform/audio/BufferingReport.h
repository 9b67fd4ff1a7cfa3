#pragma once

typedef struct _GstMessage GstMessage;

namespace platform {

// How full the buffer that sent a buffering message is now, in percent.
// A buffer's threads post their figures in any order: a low figure made
// before the song's last byte arrived can reach the bus after the buffer
// said it was full, and no report follows it, so a stream that trusted it
// would wait for good. Asked now, the buffer says whether it still waits:
// one that no longer does is full (100); one that does gives its figure of
// now. A buffer that cannot be asked leaves the message's own figure.
int bufferingPercentNow(GstMessage* message);

}  // namespace platform
