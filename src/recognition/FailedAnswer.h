#pragma once

#include <string>

// Whether a recognition answer reports a failure. The service and the engine
// write a failure as an object with an "error" key, or an array holding one
// ([{"error": …, "errorcode": …}]); the engine's last-resort text, written
// when even that could not be made, is no JSON and says "error". Songs are
// objects without that key, so a title such as "Terror Harbour" is a song.
// Every reader of answers (the session, live and automatic listening, the
// history) asks here, so they never disagree about one answer.
bool isFailedAnswer(const std::string& answer);

// The failure code the engine writes for an answer it could not read: over
// the bound of a recognition answer, or past the bounds every JSON answer is
// held to. Told apart from "nothing found", which the service says itself.
inline constexpr int kUnreadableAnswerCode = 30004;
