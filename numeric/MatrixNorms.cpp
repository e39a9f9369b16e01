// Column-sum (1-) and row-sum (maximum) norms, their symmetric-storage variants, and the
// symmetry and diagonal-dominance checks.
#include <iostream>

#include "CMatrix.h"

namespace {

double Abs(double x) {
    return x > 0 ? x : -x;
}

}  // namespace

double CMatrix::ColumnSumNorm() const {
    double result = 0.0;
    for (int c = 0; c < cols; ++c) {
        double s = 0.0;
        for (int r = 0; r < rows; ++r) {
            s = s + Abs(m[r][c]);
        }
        if (result < s) {
            result = s;
        }
    }
    return result;
}

double CMatrix::RowSumNorm() const {
    double result = 0.0;
    for (int r = 0; r < rows; ++r) {
        double s = 0.0;
        for (int c = 0; c < cols; ++c) {
            s = s + Abs(m[r][c]);
        }
        if (result < s) {
            result = s;
        }
    }
    return result;
}

double CMatrix::SymColumnSumNorm() const {
    CheckSquare();
    double result = 0.0;
    for (int c = 0; c < cols; ++c) {
        double s = 0.0;
        for (int r = 0; r < rows; ++r) {
            s = s + Abs(UpperSymmetric(r, c));
        }
        if (result < s) {
            result = s;
        }
    }
    return result;
}

double CMatrix::SymRowSumNorm() const {
    CheckSquare();
    double result = 0.0;
    for (int r = 0; r < rows; ++r) {
        double s = 0.0;
        for (int c = 0; c < cols; ++c) {
            s = s + Abs(UpperSymmetric(r, c));
        }
        if (result < s) {
            result = s;
        }
    }
    return result;
}

double CMatrix::ColumnSumNormProduct(CMatrix other) const {
    return ColumnSumNorm() * other.ColumnSumNorm();
}

double CMatrix::RowSumNormProduct(CMatrix other) const {
    return RowSumNorm() * other.RowSumNorm();
}

int CMatrix::CheckSymmetric() const {
    CheckSquare();
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < i; ++j) {
            if (m[i][j] != m[j][i]) {
                std::cout << "No symetric" << std::endl;
                return 1;
            }
        }
    }
    return 0;
}

int CMatrix::CheckDiagonalDominance() const {
    CheckSquare();
    for (int i = 0; i < rows; ++i) {
        double s = 0.0;
        for (int j = 0; j < cols; ++j) {
            if (j != i) {
                s = s + Abs(m[i][j]);
            }
        }
        if (Abs(m[i][i]) < s) {
            std::cout << " diag strictement dominante" << std::endl;
            return 1;
        }
    }
    return 0;
}
