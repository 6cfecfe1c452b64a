// SPDX-License-Identifier: MIT
// The firmware's memory: zero-filled and writable at every size, small
// blocks and those mapped in huge pages alike, and empty blocks told from none.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/MemoryBlock.h"

namespace {

TEST(MemoryBlockTest, BlocksOfEverySizeAreZeroAndWritableToTheirLastByte) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    platform::MemoryBlock block;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{128} << 10, kMiB,
                             2 * kMiB - 1, 2 * kMiB,
                             2 * kMiB + 1, 5 * kMiB + 4095, 32 * kMiB}) {
        ASSERT_TRUE(block.Allocate(size)) << size;
        ASSERT_NE(block.Data(), nullptr) << size;
        EXPECT_EQ(block.Size(), size);
        EXPECT_TRUE(std::all_of(block.Data(), block.Data() + size, [](auto b) { return b == 0; }))
            << size;
        std::memset(block.Data(), 0xA5, size);
        EXPECT_EQ(block.View().size(), size);
    }
    block.Release();
    EXPECT_EQ(block.Data(), nullptr);
    EXPECT_EQ(block.Size(), 0u);
}

TEST(MemoryBlockTest, AnImpossibleSizeHoldsNothing) {
    platform::MemoryBlock block;
    ASSERT_TRUE(block.Allocate(16));
    EXPECT_FALSE(block.Allocate(SIZE_MAX - 4096));
    EXPECT_EQ(block.Data(), nullptr);
    EXPECT_EQ(block.Size(), 0u);
}

}  // namespace
