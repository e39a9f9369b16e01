/*
 * Calls InitFern and checks that each of A1 to A4, B1 to B4 and thresholds gets its rows, columns
 * and start cells, and that point, product and pointCount get their sizes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FernModel.h"

using namespace FernModel;

namespace {

struct MatrixCase {
    const char* name;
    const CMatrix* matrix;
    int rows;
    int cols;
    std::vector<double> cells;  // row by row
};

TEST(FernModelTest, InitGivesEveryMatrixItsSizeAndStartValue) {
    InitFern();
    const MatrixCase cases[] = {
        {"A1", &A1, 2, 2, {0, 0, 0, 0.16}},
        {"A2", &A2, 2, 2, {0.2, -0.26, 0.23, 0.22}},
        {"A3", &A3, 2, 2, {-0.15, 0.28, 0.26, 0.24}},
        {"A4", &A4, 2, 2, {0.85, 0.04, -0.04, 0.85}},
        {"B1", &B1, 2, 1, {0, 0}},
        {"B2", &B2, 2, 1, {0, 1.6}},
        {"B3", &B3, 2, 1, {0, 0.44}},
        {"B4", &B4, 2, 1, {0, 1.6}},
        {"thresholds", &thresholds, 1, 4, {0.01, 0.08, 0.15, 0}},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The sizes are asserted first, so a wrong size ends the case before the loops read cells
        // past the expected table.
        ASSERT_EQ(c.matrix->rows, c.rows);
        ASSERT_EQ(c.matrix->cols, c.cols);
        for (int r = 0; r < c.rows; ++r) {
            for (int k = 0; k < c.cols; ++k) {
                // Cells are flattened row by row, so cell (r, k) is at r * cols + k; for A2, cell
                // (1, 0) is cells[2], 0.23.
                EXPECT_EQ(c.matrix->m[r][k], c.cells[r * c.cols + k]);
            }
        }
    }
    EXPECT_EQ(point.rows, 2);
    EXPECT_EQ(point.cols, 1);
    EXPECT_EQ(product.rows, 2);
    EXPECT_EQ(product.cols, 1);
    EXPECT_EQ(pointCount, POINT_COUNT);
}

}  // namespace
