#pragma once

#include <cstddef>

namespace tallyglass {

// Maps the memory pages that lie wholly inside [data, data + bytes) at once,
// writable, ahead of the writes that would fault them in one by one. One call
// costs far less than a page fault per page (several times less on a virtual
// machine). The memory's contents do not change; where the kernel cannot do
// it (before Linux 5.14), the pages fault in as they would have.
void prefaultForWriting(const void* data, std::size_t bytes);

}  // namespace tallyglass
