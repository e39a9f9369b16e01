// Power iteration for the dominant eigenvalue, on the full matrix and on the upper triangle of a
// symmetric one, and the condition estimate built from two such iterations.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CMatrix.h"
#include "CVector.h"
#include "NumericBuilders.h"

namespace {

// Every matrix here is symmetric, so that the upper-triangle variant can run on it as well.
// Runs stop when the spread of the component ratios y[i] / x[i] is at most 1e-4, or after 100
// rounds; the result is the first ratio of the last round.
struct PowerCase {
    const char* name;
    Rows rows;
    std::vector<double> start;
    double expected;  // NaN when the result must be NaN
    double tolerance;
};

void PrintTo(const PowerCase& c, std::ostream* os) {
    *os << c.name;
}

class PowerIteration : public ::testing::TestWithParam<PowerCase> {};

void ExpectEstimate(double actual, const PowerCase& c) {
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        EXPECT_NEAR(actual, c.expected, c.tolerance);
    }
}

TEST_P(PowerIteration, EstimatesTheDominantEigenvalueAndLeavesTheStartVectorAlone) {
    const PowerCase& c = GetParam();
    const CMatrix a = MatrixOf(c.rows);
    const CVector start = VectorOf(c.start);

    ExpectEstimate(a.PowerIterate(start), c);
    ExpectEstimate(a.DominantEigenvalue(start), c);
    EXPECT_EQ(ValuesOf(start), c.start);
    EXPECT_EQ(RowsOf(a), c.rows);
}

TEST_P(PowerIteration, UpperTriangleVariantMatchesTheFullIterationBitForBit) {
    const PowerCase& c = GetParam();
    const CMatrix full = MatrixOf(c.rows);
    // The part below the diagonal is never read.
    CMatrix upper = MatrixOf(c.rows);
    for (int i = 0; i < upper.rows; ++i) {
        for (int j = 0; j < i; ++j) {
            upper.m[i][j] = 99;
        }
    }
    const CVector start = VectorOf(c.start);
    const double reference = full.PowerIterate(start);

    for (const double actual : {upper.SymPowerIterate(start), upper.SymDominantEigenvalue(start)}) {
        if (std::isnan(reference)) {
            EXPECT_TRUE(std::isnan(actual)) << actual;
        } else {
            EXPECT_EQ(actual, reference);
        }
    }
    EXPECT_EQ(ValuesOf(start), c.start);
}

const double kNaN = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerIteration,
    ::testing::Values(
        // The start vector is an eigenvector: equal ratios and a spread of 0 after one round.
        PowerCase{"Eigenvector", {{2, 1}, {1, 2}}, {1, 1}, 3, 0},
        PowerCase{"NegativeEigenvalue", {{-2, -1}, {-1, -2}}, {1, 1}, -3, 0},
        // Ratios stay (2, 1): the spread never shrinks and the limit ends the run.
        PowerCase{"NeverSettlesDiagonal", {{2, 0}, {0, 1}}, {1, 1}, 2, 0},
        // The first round divides by the zero component (an infinite ratio) and the run stops
        // after round 11, where the first ratio is (3^11 + 1) / (3^10 + 1). Rounds 10 and 12
        // would give 2.99990 and 2.99999.
        PowerCase{"ZeroComponentInStart", {{2, 1}, {1, 2}}, {1, 0}, 177148.0 / 59050.0, 1e-12},
        // Eigenvalues 1 and 0.99 with eigenvectors (1, 1) and (1, -1): from (1, 0) the first
        // ratio of round k is (1 + 0.99^k) / (1 + 0.99^(k - 1)) and the spread stays near 0.01,
        // so only the limit of 100 rounds ends the run. Rounds 99 and 101 differ by 2e-5.
        PowerCase{"IterationLimit",
                  {{0.995, 0.005}, {0.005, 0.995}},
                  {1, 0},
                  (1 + std::pow(0.99, 100)) / (1 + std::pow(0.99, 99)),
                  1e-10},
        PowerCase{"ZeroStart", {{2, 1}, {1, 2}}, {0, 0}, kNaN, 0},
        PowerCase{"OneByOne", {{-5}}, {2}, -5, 0}),
    [](const ::testing::TestParamInfo<PowerCase>& info) { return std::string(info.param.name); });

class EigenConditionTest : public ::testing::Test {
protected:
    const CMatrix a = MatrixOf({{2, 1}, {1, 2}});
    const CMatrix inverse = MatrixOf({{2.0 / 3.0, -1.0 / 3.0}, {-1.0 / 3.0, 2.0 / 3.0}});
};

TEST_F(EigenConditionTest, MultipliesBothEstimatesFromTheSameStart) {
    const CVector start = VectorOf({1, 0});
    // 3 * 0.999966..., each factor from its own run starting at (1, 0).
    EXPECT_NEAR(a.EigenCondition(start, inverse), 2.999864526180316, 1e-12);
    EXPECT_EQ(ValuesOf(start), (std::vector<double>{1, 0}));
    EXPECT_EQ(RowsOf(inverse), (Rows{{2.0 / 3.0, -1.0 / 3.0}, {-1.0 / 3.0, 2.0 / 3.0}}));
}

TEST_F(EigenConditionTest, IsExactlyOneForACommonEigenvector) {
    const CVector start = VectorOf({1, 1});
    EXPECT_EQ(a.EigenCondition(start, inverse), 1.0);
    EXPECT_EQ(ValuesOf(start), (std::vector<double>{1, 1}));
}

}  // namespace
