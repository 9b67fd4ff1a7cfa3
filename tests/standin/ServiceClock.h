#pragma once

#include <string>

namespace standin {

// The services' own clock: this machine's wall clock, never the program's
// (which tests move). It dates what the services write and every answer's
// Date header, so the program sees a service whose clock may differ from its own.
long long serviceSecondsNow();

// An HTTP date ("Tue, 15 Dec 2026 18:00:00 GMT") of the given seconds since 1970.
std::string httpDate(long long secondsSince1970);

}  // namespace standin
