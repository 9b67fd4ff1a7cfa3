#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// An X server of the test's own: Xvfb on the first free display number,
// which it reports itself once it accepts connections. Nothing else runs on
// it (no window manager), so the test decides who has the input focus.
// The server is ended when this goes.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool running() const { return !display_.empty(); }
    // The name to put in DISPLAY, such as ":3".
    const std::string& display() const { return display_; }

private:
    pid_t server_ = -1;
    std::string display_;
};

}  // namespace testsupport
