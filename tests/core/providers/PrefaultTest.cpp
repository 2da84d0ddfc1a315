#include <cerrno>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/providers/Prefault.hpp"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older C libraries lack the name
#endif

namespace tallyglass {
namespace {

// The pages come in mapped, and what they held before is still there.
TEST(Prefault, MapsThePagesAndKeepsTheirContents)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = 16;
    auto* memory = static_cast<unsigned char*>(
        ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    if (::madvise(memory + (pages - 1) * page, page, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) {
        ::munmap(memory, pages * page);
        GTEST_SKIP() << "this kernel cannot map pages ahead (Linux 5.14 and later can)";
    }
    memory[0] = 7;
    memory[page + 1] = 9;  // on a page wholly inside the range

    prefaultForWriting(memory + 1, pages * page - 1);

    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(::mincore(memory, pages * page, resident.data()), 0);
    for (std::size_t i = 1; i < pages - 1; ++i) {
        EXPECT_EQ(resident[i] & 1U, 1U) << "page " << i;
    }
    EXPECT_EQ(memory[0], 7);
    EXPECT_EQ(memory[page + 1], 9);
    EXPECT_EQ(memory[2 * page], 0);
    ::munmap(memory, pages * page);
}

}  // namespace
}  // namespace tallyglass
