#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Hands the free memory the allocator keeps back to the system, once a
// burst of work is over (the start, a scan): what the work freed stays
// resident otherwise, spread over the heaps of the threads that did it.
inline void ReturnFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}
