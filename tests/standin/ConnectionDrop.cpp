#include "standin/ConnectionDrop.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>

namespace standin {

namespace {

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// A remotePort below 0 matches any peer; a socket without a peer (a
// listening one) never matches.
bool matches(int fd, int localPort, int remotePort) {
    sockaddr_storage local{};
    sockaddr_storage remote{};
    socklen_t localSize = sizeof(local);
    socklen_t remoteSize = sizeof(remote);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) return false;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0) return false;
    return portOf(local) == localPort && (remotePort < 0 || portOf(remote) == remotePort);
}

// Shuts the sockets that match; returns how many. httplib 0.11 does not
// hand the socket to handlers; the two ports of a connection single the
// descriptor out (the client's own socket in this process has them the
// other way round).
int shutMatching(int localPort, int remotePort, bool firstOnly) {
    int shut = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        if (!matches(fd, localPort, remotePort)) continue;
        shutdown(fd, SHUT_RDWR);
        ++shut;
        if (firstOnly) break;
    }
    return shut;
}

}  // namespace

bool dropConnection(const httplib::Request& request) {
    return shutMatching(request.local_port, request.remote_port, true) > 0;
}

void dropConnectionsTo(int localPort) { shutMatching(localPort, -1, false); }

}  // namespace standin
