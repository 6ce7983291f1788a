// For the tests that hold a child process's heap to a limit (RLIMIT_AS) to see what the program
// does when memory runs out: the process's address space now, and whether the sanitizer's
// allocator is in, which never hands back a failed allocation.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#define VIDEOKLUB_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIDEOKLUB_UNDER_ASAN 1
#endif
#endif

namespace videoklub::test {

// The address space of this process now, in bytes.
inline rlim_t CurrentAddressSpace() {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace videoklub::test
