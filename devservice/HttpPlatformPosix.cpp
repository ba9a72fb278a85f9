/*
 * Implements the HTTP server's operating system helpers with POSIX calls, plus Linux and glibc
 * extras that compile to a fallback or to nothing elsewhere.
 */
#include "HttpPlatform.h"

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include <cerrno>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rohttp {

std::uint64_t raiseOpenFileLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        // Raised on a copy, so when setrlimit fails the limit still in force is returned.
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<std::uint64_t>(limit.rlim_cur);
}

void tuneHeap()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 8);
#endif
}

long long unsentBytes(int socket)
{
#if defined(__linux__)
    int queued = 0;
    if (socket >= 0 && ioctl(socket, SIOCOUTQ, &queued) == 0)
        return queued;
#else
    (void)socket;
#endif
    return -1;
}

bool peerClosed(int socket)
{
    if (socket < 0)
        return true;
    char byte = 0;
    // Peeking leaves the byte for the real reader, and MSG_DONTWAIT keeps an idle peer from
    // blocking the caller. Zero means an orderly close.
    const ssize_t n = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0)
        return true;
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

void trimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace rohttp
