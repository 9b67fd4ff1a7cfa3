#pragma once

#include <string>

#include "platform/net/HttpClient.h"

namespace platform {

// The table under assets/l10n/<language>/ that holds the transport's texts.
inline constexpr const char* kTransportErrorTable = "URLError";

// The text a user reads for a transport failure, in the interface's language.
// The transport knows only a few kinds of failure (cannot connect, timed out,
// no network, cancelled, bad server answer, too large); each URL-domain code
// shows the text of its kind.
std::string localizedTransportDescription(long code);

// A failed exchange as handed to callers: the code with its localised text.
// The technical detail (libcurl's words, which name hosts and ports) goes to
// the log only.
HttpError transportError(long code, const std::string& detail);

// A download that could not be stored, from the system's error number: a
// disk without room (kFileWriteOutOfSpaceError in the file domain) or any
// other refusal (kURLErrorCannotWriteToFile).
HttpError fileWriteError(int osErrno, const std::string& detail);

}  // namespace platform
