#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/net/HttpClient.h"

namespace platform {

// Turns a failed transfer into the URL-domain error the application knows,
// with the user's text for it; curl's own words (and the system's error number
// behind a failed connect, 0 when none) only pick the code and go to the log.
HttpError httpErrorFromCurl(CURLcode code, const std::string& curlText, long osErrno = 0);

}  // namespace platform
