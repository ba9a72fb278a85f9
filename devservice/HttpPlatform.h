#pragma once

#include <cstdint>

// What the HTTP front needs from the operating system and its allocator.
namespace rohttp {

// Raises the process's open-file limit as far as allowed; returns the soft limit then in force.
std::uint64_t raiseOpenFileLimit();
// Makes large buffers come from and go back to the system directly, so a burst of big requests does not
// leave the heap grown for good.
void tuneHeap();
// Bytes written to a connected socket that its peer has not yet acknowledged, or -1 when the system cannot
// tell: what a slow reader has really taken is what was written less this.
long long unsentBytes(int socket);
// True when the peer of a connected socket has closed its end or reset it (nothing is consumed).
bool peerClosed(int socket);
// Gives memory freed on the heap back to the system.
void trimHeap();

} // namespace rohttp
