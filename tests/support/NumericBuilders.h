#pragma once

// Small helpers for the numeric tests: matrices and vectors written out as literals, and
// element-wise comparisons that read the storage directly.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "CMatrix.h"
#include "CVector.h"

using Rows = std::vector<std::vector<double>>;

// A matrix with the given rows; every row must have the same length.
inline CMatrix MatrixOf(const Rows& rows) {
    const int r = static_cast<int>(rows.size());
    const int c = r == 0 ? 0 : static_cast<int>(rows[0].size());
    CMatrix a(r, c);
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < c; ++j) {
            a.m[i][j] = rows[i][j];
        }
    }
    return a;
}

inline CVector VectorOf(const std::vector<double>& values) {
    CVector x(static_cast<int>(values.size()));
    for (int i = 0; i < x.size; ++i) {
        x.v[i] = values[i];
    }
    return x;
}

inline Rows RowsOf(const CMatrix& a) {
    Rows rows(a.rows, std::vector<double>(a.cols));
    for (int i = 0; i < a.rows; ++i) {
        for (int j = 0; j < a.cols; ++j) {
            rows[i][j] = a.m[i][j];
        }
    }
    return rows;
}

inline std::vector<double> ValuesOf(const CVector& x) {
    return {x.v, x.v + x.size};
}

// Every element of a within tolerance of the same element of expected, sizes equal.
inline void ExpectMatrixNear(const CMatrix& a, const Rows& expected, double tolerance) {
    ASSERT_EQ(a.rows, static_cast<int>(expected.size()));
    for (int i = 0; i < a.rows; ++i) {
        ASSERT_EQ(a.cols, static_cast<int>(expected[i].size()));
        for (int j = 0; j < a.cols; ++j) {
            EXPECT_NEAR(a.m[i][j], expected[i][j], tolerance)
                << "element (" << i << ", " << j << ")";
        }
    }
}
