#pragma once

#include "platform/foundation/Error.h"

// What a user reads when a download stops: the transport's or the file
// system's error turned into the program's own, one kind each (the file is
// over the size limit, the disk is full, the file cannot be saved, the
// network failed, the server's answer was not the whole file, the server
// cannot be reached). The program's own errors pass unchanged.
platform::Error downloadFailureFor(const platform::Error& error);

// The same for the request of the song's address: the network failing is
// said as such; any other failure of it is the server not being reached.
platform::Error addressFailureFor(const platform::Error& error);
