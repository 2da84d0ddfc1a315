#include "core/services/HeapMemory.hpp"

#include <malloc.h>

namespace tallyglass {

void setUpHeap()
{
    mallopt(M_MXFAST, 0);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
}

void releaseFreeHeap()
{
    malloc_trim(0);
}

}  // namespace tallyglass
