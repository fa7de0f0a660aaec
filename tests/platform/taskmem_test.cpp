/*
 * Checks that task memory keeps its contents when resized and that zero-byte requests yield
 * distinct blocks.
 */
#include "platform/com/taskmem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TaskMemory, AllocReallocFree)
{
    void* a = CoTaskMemAlloc(0);
    void* b = CoTaskMemAlloc(0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    CoTaskMemFree(b);

    a = CoTaskMemRealloc(a, 4);
    ASSERT_NE(a, nullptr);
    std::memcpy(a, "abcd", 4);
    a = CoTaskMemRealloc(a, 4096);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::memcmp(a, "abcd", 4), 0);
    // After this call a must not be freed again.
    EXPECT_EQ(CoTaskMemRealloc(a, 0), nullptr); // freed

    // Resizing null is a plain allocation.
    void* c = CoTaskMemRealloc(nullptr, 16);
    ASSERT_NE(c, nullptr);
    CoTaskMemFree(c);
    CoTaskMemFree(nullptr);
}

} // namespace
