// Gaussian elimination, Gauss-Jordan inversion with its console trace and refusal warning, and
// the L D Lt factorisation with the inverse computed from its factors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CMatrix.h"
#include "CVector.h"
#include "ConsoleCapture.h"
#include "NumericBuilders.h"

namespace {

// Every line SetInverse writes to the console is expected to begin with this text.
constexpr const char* kTracePrefix = "o_Inverse.m[1][0] : ";
// Printed as two lines whenever SetInverse refuses a matrix.
constexpr const char* kRefusal =
    "Warning : you tried to inverse a non inversible matrix\nnothing is done\n";

// Largest deviation of a * b from the identity.
double DistanceFromIdentity(const CMatrix& a, const CMatrix& b) {
    // Assumes a.cols equals b.rows; the result is the largest absolute entry of a * b minus the
    // identity.
    double worst = 0.0;
    for (int i = 0; i < a.rows; ++i) {
        for (int j = 0; j < b.cols; ++j) {
            double sum = 0.0;
            for (int k = 0; k < a.cols; ++k) {
                sum += a.m[i][k] * b.m[k][j];
            }
            worst = std::max(worst, std::abs(sum - (i == j ? 1.0 : 0.0)));
        }
    }
    return worst;
}

// getline drops each newline, so a trailing newline adds no empty last line and empty text gives
// no lines.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Identities over well-conditioned matrices of several sizes

class SolverIdentities : public ::testing::TestWithParam<int> {
protected:
    int n = GetParam();
    // A fixed seed per size makes every run build the same matrices, so a failure reproduces.
    std::mt19937 rng{20240611u + static_cast<unsigned>(GetParam())};

    // A fresh distribution per call draws one value in [-1, 1) from the shared engine.
    double Uniform() { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }

    // Strictly diagonally dominant by rows, then with its rows shuffled so that partial
    // pivoting has rows to exchange.
    CMatrix ShuffledDominant() {
        CMatrix d(n, n);
        for (int i = 0; i < n; ++i) {
            double off = 0.0;
            for (int j = 0; j < n; ++j) {
                if (j != i) {
                    d.m[i][j] = Uniform();
                    off += std::abs(d.m[i][j]);
                }
            }
            // The magnitude is off + 1 + |u| > off, so each row is strictly dominant by at least
            // 1, with a random sign.
            d.m[i][i] = (Uniform() < 0 ? -1.0 : 1.0) * (off + 1.0 + std::abs(Uniform()));
        }
        std::vector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        // Permuting rows keeps the matrix invertible while moving the dominant entries off the
        // diagonal.
        std::shuffle(order.begin(), order.end(), rng);
        CMatrix a(n, n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                a.m[i][j] = d.m[order[i]][j];
            }
        }
        return a;
    }

    // B Bt + n I: symmetric positive definite.
    CMatrix SymmetricPositiveDefinite() {
        CMatrix b(n, n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                b.m[i][j] = Uniform();
            }
        }
        CMatrix s(n, n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                for (int k = 0; k < n; ++k) {
                    s.m[i][j] += b.m[i][k] * b.m[j][k];
                }
            }
            // The accumulation relies on CMatrix(n, n) starting at zero; B Bt is positive
            // semidefinite, so adding n on the diagonal makes every eigenvalue at least n.
            s.m[i][i] += n;
        }
        return s;
    }
};

TEST_P(SolverIdentities, SetInverseGivesAnInverseAndTracesEachBackwardStep) {
    const CMatrix a = ShuffledDominant();
    CMatrix inverse(n, n);
    CoutCapture out;
    inverse.SetInverse(a);

    // Both products are checked because a one-sided inverse would not prove the pair inverts.
    EXPECT_LT(DistanceFromIdentity(a, inverse), 1e-12);
    EXPECT_LT(DistanceFromIdentity(inverse, a), 1e-12);

    const std::vector<std::string> lines = LinesOf(out.Text());
    // One trace line per backward step is n(n-1)/2: 0, 1, 3, 10 and 28 lines for the sizes 1, 2,
    // 3, 5 and 8.
    EXPECT_EQ(static_cast<int>(lines.size()), n * (n - 1) / 2);
    for (const std::string& line : lines) {
        // rfind with position 0 returns 0 only when the line starts with the prefix.
        EXPECT_EQ(line.rfind(kTracePrefix, 0), 0u) << line;
    }
}

TEST_P(SolverIdentities, SetInverseOfItselfMatchesInversionIntoAnotherMatrix) {
    const CMatrix a = ShuffledDominant();
    CMatrix separate(n, n);
    CMatrix inPlace(a);
    // The capture only keeps the trace off the console; its text is not checked here.
    CoutCapture out;
    separate.SetInverse(a);
    inPlace.SetInverse(inPlace);
    // Exact equality requires SetInverse to give identical results when the source and target are
    // the same object.
    EXPECT_EQ(RowsOf(inPlace), RowsOf(separate));
}

TEST_P(SolverIdentities, FactorLDLTRebuildsTheMatrixAndItsInverse) {
    const CMatrix s = SymmetricPositiveDefinite();
    CMatrix f(s);
    // Only the lower triangle and the diagonal take part: poison the upper part.
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            // 1e300 would wreck the reconstruction below if read, and is checked afterwards to be
            // untouched.
            f.m[i][j] = 1e300;
        }
    }
    f.FactorLDLT();

    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (j > i) {
                EXPECT_EQ(f.m[i][j], 1e300) << "upper element (" << i << ", " << j << ")";
                continue;
            }
            // (L D Lt)(i, j) for j <= i, with L's unit diagonal implied.
            double sum = 0.0;
            for (int k = 0; k <= j; ++k) {
                // f.m[k][k] holds D(k), so L's unit diagonal is supplied here rather than read.
                const double lik = k == i ? 1.0 : f.m[i][k];
                const double ljk = k == j ? 1.0 : f.m[j][k];
                sum += lik * f.m[k][k] * ljk;
            }
            // The tolerance grows with n because each entry sums up to n products.
            EXPECT_NEAR(sum, s.m[i][j], 1e-12 * n) << "element (" << i << ", " << j << ")";
        }
    }

    const Rows factors = RowsOf(f);
    const CMatrix inverse = f.InverseFromLDLT();
    // InverseFromLDLT must leave the stored factors unchanged.
    EXPECT_EQ(RowsOf(f), factors);
    EXPECT_LT(DistanceFromIdentity(inverse, s), 1e-12);
    EXPECT_LT(DistanceFromIdentity(s, inverse), 1e-12);
}

TEST_P(SolverIdentities, GaussSolveSolvesTheSystemAndLeavesTheReducedOne) {
    CMatrix a = ShuffledDominant();
    const CMatrix original(a);
    CVector b(n);
    for (int i = 0; i < n; ++i) {
        b.v[i] = 10.0 * Uniform();
    }
    const CVector rhs(b);
    CVector x(n);
    // GaussSolve overwrites a with the upper-triangular system and b with its right-hand side, and
    // writes the solution into x.
    a.GaussSolve(b, x);

    // A x = b for the original system ...
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            sum += original.m[i][j] * x.v[j];
        }
        EXPECT_NEAR(sum, rhs.v[i], 1e-11) << "row " << i;
    }
    // ... and U x = b' for the upper-triangular system left in place.
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = i; j < n; ++j) {
            sum += a.m[i][j] * x.v[j];
        }
        EXPECT_NEAR(sum, b.v[i], 1e-11) << "row " << i;
        for (int j = 0; j < i; ++j) {
            // Eliminated entries need only be near zero, not exactly zero.
            EXPECT_NEAR(a.m[i][j], 0.0, 1e-12) << "element (" << i << ", " << j << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SolverIdentities, ::testing::Values(1, 2, 3, 5, 8));

// ---------------------------------------------------------------------------------------------
// Gaussian elimination on small systems

TEST(GaussSolve, ExchangesRowsForTheLargerPivot) {
    CMatrix a = MatrixOf({{2, 1}, {4, 3}});
    CVector b = VectorOf({3, 7});
    CVector x = VectorOf({-9, -9});
    // Pivot 4 beats 2, so the rows swap; factor 0.5 gives row (0, -0.5) and b = (7, -0.5); back
    // substitution gives x1 = 1, x0 = (7 - 3)/4 = 1, replacing the -9s.
    a.GaussSolve(b, x);
    EXPECT_EQ(ValuesOf(x), (std::vector<double>{1, 1}));
    EXPECT_EQ(ValuesOf(b), (std::vector<double>{7, -0.5}));
    EXPECT_EQ(RowsOf(a), (Rows{{4, 3}, {0, -0.5}}));
}

TEST(GaussSolve, KeepsTheFirstRowWhenPivotCandidatesTie) {
    CMatrix a = MatrixOf({{1, 1}, {-1, 1}});
    CVector b = VectorOf({2, 0});
    CVector x(2);
    // The candidates tie at magnitude 1; factor -1 turns row 1 into (0, 2) and b into (2, 2).
    a.GaussSolve(b, x);
    EXPECT_EQ(ValuesOf(x), (std::vector<double>{1, 1}));
    // An exchange would have left (-1, 1) on top and b = (0, 2).
    EXPECT_EQ(RowsOf(a), (Rows{{1, 1}, {0, 2}}));
    EXPECT_EQ(ValuesOf(b), (std::vector<double>{2, 2}));
}

TEST(GaussSolve, SingularSystemGivesNonFiniteValuesSilently) {
    CMatrix a = MatrixOf({{1, 2}, {2, 4}});
    CVector b = VectorOf({1, 1});
    CVector x(2);
    CoutCapture out;
    // After the swap the second pivot is 0 and b1 becomes 0.5, so the division yields an infinity
    // that spreads to x0; nothing is printed.
    a.GaussSolve(b, x);
    EXPECT_EQ(out.Text(), "");
    EXPECT_FALSE(std::isfinite(x.v[0]));
    EXPECT_FALSE(std::isfinite(x.v[1]));
}

// ---------------------------------------------------------------------------------------------
// Inversion

TEST(SetInverse, TwoByTwoWritesOneTraceLine) {
    CMatrix inverse(2, 2);
    CoutCapture out;
    // The determinant is 4*6 - 7*2 = 10, so the inverse is {{6, -7}, {-2, 4}} / 10.
    inverse.SetInverse(MatrixOf({{4, 7}, {2, 6}}));
    ExpectMatrixNear(inverse, {{0.6, -0.7}, {-0.2, 0.4}}, 1e-15);
    EXPECT_EQ(out.Text(), "o_Inverse.m[1][0] : -0.5\n");
}

TEST(SetInverse, TraceShowsTheAccumulatorBeforeEachRowUpdate) {
    // In the last backward step row 1 of the accumulator changes (to -0.75 in column 0); the
    // trace is written before that happens.
    CMatrix inverse(3, 3);
    CoutCapture out;
    inverse.SetInverse(MatrixOf({{4, 2, 0}, {2, 4, 2}, {0, 2, 4}}));
    ExpectMatrixNear(inverse, {{0.375, -0.25, 0.125}, {-0.25, 0.5, -0.25}, {0.125, -0.25, 0.375}},
                     1e-15);
    EXPECT_EQ(out.Text(),
              "o_Inverse.m[1][0] : -0.5\no_Inverse.m[1][0] : -0.5\no_Inverse.m[1][0] : -0.5\n");
}

TEST(SetInverse, OneByOneInvertsWithoutTrace) {
    CMatrix inverse(1, 1);
    CoutCapture out;
    inverse.SetInverse(MatrixOf({{4}}));
    EXPECT_EQ(inverse.m[0][0], 0.25);

    // Any nonzero pivot is accepted, however small.
    inverse.SetInverse(MatrixOf({{1e-300}}));
    EXPECT_EQ(inverse.m[0][0], 1.0 / 1e-300);
    EXPECT_EQ(out.Text(), "");
}

struct RefusalCase {
    const char* name;
    Rows source;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class SetInverseRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SetInverseRefusal, WarnsAndLeavesTheTargetUnchanged) {
    const CMatrix source = MatrixOf(GetParam().source);
    const int n = source.rows;
    CMatrix target(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Distinct values 10i + j + 0.5 make any write to the target visible.
            target.m[i][j] = 10 * i + j + 0.5;
        }
    }
    const Rows before = RowsOf(target);
    CoutCapture out;
    target.SetInverse(source);
    EXPECT_EQ(out.Text(), kRefusal);
    EXPECT_EQ(RowsOf(target), before);
    EXPECT_EQ(RowsOf(source), GetParam().source);
}

TEST_P(SetInverseRefusal, WarnsAndLeavesItselfUnchangedWhenItIsTheSource) {
    CMatrix a = MatrixOf(GetParam().source);
    CoutCapture out;
    // Even with source and target aliased, the refusal must leave the matrix untouched.
    a.SetInverse(a);
    EXPECT_EQ(out.Text(), kRefusal);
    EXPECT_EQ(RowsOf(a), GetParam().source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetInverseRefusal,
    ::testing::Values(RefusalCase{"ZeroColumnInForwardSweep", {{0, 1}, {0, 2}}},
                      RefusalCase{"ZeroLastPivot", {{1, 2}, {2, 4}}},
                      RefusalCase{"OneByOneZero", {{0}}},
                      RefusalCase{"ZeroMiddleColumn", {{1, 0, 2}, {3, 0, 1}, {5, 0, 7}}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// L D Lt factorisation

TEST(FactorLDLT, StoresLBelowAndDOnTheDiagonalAndIgnoresTheUpperPart) {
    CMatrix a = MatrixOf({{4, 2}, {2, 3}});
    a.FactorLDLT();
    // D(0) = 4, L(1, 0) = 2/4 = 0.5 and D(1) = 3 - 0.5 * 0.5 * 4 = 2; the upper 2 is the input
    // value left in place.
    EXPECT_EQ(RowsOf(a), (Rows{{4, 2}, {0.5, 2}}));

    // The upper element is neither read nor written.
    CMatrix poisoned = MatrixOf({{4, 77}, {2, 3}});
    poisoned.FactorLDLT();
    EXPECT_EQ(RowsOf(poisoned), (Rows{{4, 77}, {0.5, 2}}));
}

TEST(InverseFromLDLT, InvertsTheFactoredMatrixAndLeavesTheFactorsAlone) {
    CMatrix a = MatrixOf({{4, 2}, {2, 3}});
    a.FactorLDLT();
    const CMatrix inverse = a.InverseFromLDLT();
    // The original matrix {{4, 2}, {2, 3}} has determinant 8, so its inverse is {{3, -2}, {-2, 4}}
    // / 8.
    EXPECT_EQ(RowsOf(inverse), (Rows{{0.375, -0.25}, {-0.25, 0.5}}));
    EXPECT_EQ(RowsOf(a), (Rows{{4, 2}, {0.5, 2}}));
}

TEST(InverseFromLDLT, WritesOneInPlaceOfEachQuotientByAZeroPivot) {
    // L(1, 0) = 0.5, D = (2, 0): the second pass writes 1.0 into column 0 and column 1 of row
    // 1 instead of dividing, and the back substitution works from there.
    const CMatrix factors = MatrixOf({{2, 0}, {0.5, 0}});
    const CMatrix w = factors.InverseFromLDLT();
    EXPECT_EQ(RowsOf(w), (Rows{{0, -0.5}, {1, 1}}));
}

}  // namespace
