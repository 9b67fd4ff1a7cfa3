#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/net/HttpClient.h"

namespace platform {

// Turns a failed transfer into the URL-domain error the application knows,
// keeping curl's own words as the description.
HttpError httpErrorFromCurl(CURLcode code, const std::string& curlText);

}  // namespace platform
