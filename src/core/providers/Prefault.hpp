#pragma once

#include <cstddef>
#include <new>

namespace tallyglass {

// Maps the memory pages that lie wholly inside [data, data + bytes) at once,
// writable, ahead of the writes that would fault them in one by one. One call
// costs far less than a page fault per page (several times less on a virtual
// machine). The memory's contents do not change; where the kernel cannot do
// it (before Linux 5.14), the pages fault in as they would have.
void prefaultForWriting(const void* data, std::size_t bytes);

// For a vector that grows by doubling: each new block is at once half filled
// with the elements moved into it, so that half is mapped in one call.
template <class T>
struct GrowthAllocator {
    using value_type = T;

    GrowthAllocator() = default;
    template <class U>
    GrowthAllocator(const GrowthAllocator<U>&) noexcept  // NOLINT(google-explicit-constructor)
    {
    }

    T* allocate(std::size_t count)
    {
        auto* block = static_cast<T*>(::operator new(count * sizeof(T)));
        prefaultForWriting(block, count / 2 * sizeof(T));
        return block;
    }
    void deallocate(T* block, std::size_t) noexcept { ::operator delete(block); }

    friend bool operator==(const GrowthAllocator&, const GrowthAllocator&) { return true; }
};

}  // namespace tallyglass
