/*
 * Limits glibc's malloc to one arena and trims it on request.
 */
#include "core/services/HeapMemory.hpp"

#include <malloc.h>

namespace tallyglass {

void setUpHeap()
{
    mallopt(M_ARENA_MAX, 1);
}

void releaseFreeHeap()
{
    malloc_trim(0);
}

}  // namespace tallyglass
