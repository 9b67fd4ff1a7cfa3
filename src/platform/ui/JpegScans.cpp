#include "platform/ui/JpegScans.h"

namespace platform {

// A start-of-image marker is all libjpeg (and gdk-pixbuf's sniffing) asks of
// a JPEG; what follows it, markers or stray bytes, is the decoder's to read.
bool isJpeg(std::string_view bytes) { return bytes.substr(0, 2) == "\xFF\xD8"; }

}  // namespace platform
