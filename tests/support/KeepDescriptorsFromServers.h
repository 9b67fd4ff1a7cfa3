#pragma once

// A test that starts servers of its own (an X server, a session bus, a
// keyring) inside gtest's child process must not hand them the pipe the
// parent reads the child's end from: a server outliving a child that died
// early would hold the pipe open and the parent would wait for ever. Marks
// every descriptor the child holds now as closed on exec; what the child
// opens later for its servers (their own pipes) is left as it is made.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace testsupport {

inline void keepInheritedDescriptorsFromServers() {
    std::vector<int> fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (fd > STDERR_FILENO) fds.push_back(fd);
        }
        ::closedir(dir);
    }
    for (int fd : fds) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace testsupport
