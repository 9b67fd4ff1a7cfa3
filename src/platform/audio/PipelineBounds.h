#pragma once

#include "platform/audio/PipelineWatch.h"

typedef struct _GstElement GstElement;

namespace platform {

// Puts a song's bounds on a playbin, as the player's own pipeline has them:
// every demuxer's reads checked before it reads them (an Ogg link's
// streams, a Matroska or MP4 song's tracks, a container whose work is not
// bounded refused unread), any demuxer's pads bounded, and, with
// countSourceBytes, every byte the source reads counted against the
// watch's limit. The refusals reach the bus as the application messages
// GstStreamingPlayer names. The handlers hold references to the watch.
void boundPipelineReads(GstElement* playbin, PipelineWatch* watch, bool countSourceBytes);

}  // namespace platform
