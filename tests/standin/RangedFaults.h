#pragma once

#include "standin/Answer.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

enum class Failure;

// Writes a ranged answer (206) that lies about the file in the way failure
// says, for a request that asks one range of a body the route answered
// whole; or, for WholeBody, the whole body with status 200. Returns false when the request asks no single range the body
// holds, or the failure is not one of the ranged kinds; then the caller
// answers as usual. The body is sent chunked, so the only length the answer
// announces is its Content-Range.
// A range that reaches past the end of the body is answered with the bytes
// there are and a Content-Range that says where they end, as a web server
// does (the server library would name the asked end). False when the
// request asks no such range; then the caller answers as usual.
bool writeRangeReachingPastTheEnd(const httplib::Request& request, const Answer& whole, httplib::Response& response);

bool writeRangedFault(Failure failure, const httplib::Request& request, const Answer& whole,
                      httplib::Response& response);

}  // namespace standin
