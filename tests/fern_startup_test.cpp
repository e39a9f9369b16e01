// Runs in a process of its own: it sees the model as the program finds it at start, and it
// counts every allocation that the process makes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "FernModel.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// The replacements pair malloc with free; GCC cannot see that through the operators' names.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace FernModel;

namespace {

TEST(FernStartupTest, ModelIsEmptyUntilInitAndThenGeneratesWithoutAllocating) {
    for (const CMatrix* matrix :
         {&A1, &A2, &A3, &A4, &B1, &B2, &B3, &B4, &thresholds, &point, &product}) {
        EXPECT_EQ(matrix->m, nullptr);
        EXPECT_EQ(matrix->rows, 0);
        EXPECT_EQ(matrix->cols, 0);
    }
    EXPECT_EQ(pointCount, 0);
    EXPECT_EQ(scale, 50.0);
    EXPECT_EQ(panOffset, PixelPoint{});
    EXPECT_EQ(lastMouse, PixelPoint{});
    EXPECT_EQ(dragging, 0);

    // With no points to make, a regeneration touches neither the table nor the generator.
    GenerateFern();
    for (const PixelPoint& p : PointTable) {
        ASSERT_EQ(p, PixelPoint{});
    }
    EXPECT_EQ(fernRandom.state, 1u);

    InitFern();
    const long before = allocations.load();
    GenerateFern();
    GenerateFern();
    EXPECT_EQ(allocations.load(), before);
}

}  // namespace
