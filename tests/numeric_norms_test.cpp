// Column-sum and row-sum norms, their variants for a matrix stored by its upper triangle, the
// norm products, and the symmetry and diagonal-dominance checks with their console messages.

#include <gtest/gtest.h>

#include <string>

#include "CMatrix.h"
#include "ConsoleCapture.h"
#include "NumericBuilders.h"

namespace {

// Each case pairs a matrix, given row by row, with its expected column-sum and row-sum norms; name
// doubles as the printed label and the generated test-name suffix.
struct NormCase {
    const char* name;
    Rows rows;
    double columnSum;
    double rowSum;
};

// gtest finds this overload through the argument type, so failure messages show the case name
// instead of a byte dump of the struct.
void PrintTo(const NormCase& c, std::ostream* os) {
    *os << c.name;
}

class MatrixNorms : public ::testing::TestWithParam<NormCase> {};

TEST_P(MatrixNorms, TakeTheLargestColumnAndRowSumsOfMagnitudes) {
    const NormCase& c = GetParam();
    const CMatrix a = MatrixOf(c.rows);
    // Exact equality holds because sums of small integers are exact in double; for Mixed the
    // column magnitudes sum to 1+3=4 and 2+4=6, giving 6, and the rows to 1+2=3 and 3+4=7, giving
    // 7.
    EXPECT_EQ(a.ColumnSumNorm(), c.columnSum);
    EXPECT_EQ(a.RowSumNorm(), c.rowSum);
}

// Empty uses a matrix with no rows and expects both norms to be 0, the same as the all-zero case.
INSTANTIATE_TEST_SUITE_P(Cases, MatrixNorms,
                         ::testing::Values(NormCase{"Mixed", {{1, -2}, {3, 4}}, 6, 7},
                                           NormCase{"Wide", {{1, -2, 3}, {-4, 5, -6}}, 9, 15},
                                           NormCase{"Tall", {{-1}, {2}, {-3}}, 6, 3},
                                           NormCase{"AllNegative", {{-1, -1}, {-1, -1}}, 2, 2},
                                           NormCase{"Zero", {{0, 0}, {0, 0}}, 0, 0},
                                           NormCase{"Empty", {}, 0, 0}),
                         [](const ::testing::TestParamInfo<NormCase>& info) {
                             // gtest requires these suffixes to be unique and made only of
                             // letters, digits and underscores, so a new case needs a name that
                             // follows that rule.
                             return std::string(info.param.name);
                         });

TEST(SymmetricNorms, ReadOnlyTheDiagonalAndTheUpperPart) {
    // Mirroring the upper part gives {{1, -2}, {-2, 4}}, whose column and row sums are 3 and 6, so
    // 6; reading the 99 would give 103 instead.
    const CMatrix a = MatrixOf({{1, -2}, {99, 4}});
    EXPECT_EQ(a.SymColumnSumNorm(), 6);
    EXPECT_EQ(a.SymRowSumNorm(), 6);
}

TEST(SymmetricNorms, EqualTheFullNormsOfTheMirroredMatrix) {
    // Column sums 7, 11, 12 and row sums the same: the largest is the third, so a norm that
    // confused rows and columns or misread a triangle would land on a different value.
    const Rows symmetric = {{2, -1, 4}, {-1, 5, 5}, {4, 5, -3}};
    CMatrix upperOnly = MatrixOf(symmetric);
    // Huge values in the strictly lower part would swamp either norm if they were read, so
    // equality with the intact matrix shows they are skipped.
    upperOnly.m[1][0] = 1e9;
    upperOnly.m[2][0] = -1e9;
    upperOnly.m[2][1] = 1e9;
    const CMatrix full = MatrixOf(symmetric);
    EXPECT_EQ(upperOnly.SymColumnSumNorm(), full.ColumnSumNorm());
    EXPECT_EQ(upperOnly.SymRowSumNorm(), full.RowSumNorm());
    EXPECT_EQ(full.ColumnSumNorm(), 12);
}

TEST(SymmetricNorms, AreZeroForEmptyAndZeroMatrices) {
    EXPECT_EQ(CMatrix().SymColumnSumNorm(), 0);
    EXPECT_EQ(CMatrix().SymRowSumNorm(), 0);
    // CMatrix(3, 3) is expected to start all zero; otherwise these norms could not be 0.
    EXPECT_EQ(CMatrix(3, 3).SymColumnSumNorm(), 0);
    EXPECT_EQ(CMatrix(3, 3).SymRowSumNorm(), 0);
}

TEST(NormProducts, MultiplyTheSameNormOfBothMatricesAndLeaveTheArgumentAlone) {
    const CMatrix identity = MatrixOf({{1, 0}, {0, 1}});
    // Calling with the object itself as argument must still give 1 * 1 and leave it unchanged.
    EXPECT_EQ(identity.ColumnSumNormProduct(identity), 1);
    EXPECT_EQ(identity.RowSumNormProduct(identity), 1);
    EXPECT_EQ(RowsOf(identity), (Rows{{1, 0}, {0, 1}}));

    const CMatrix a = MatrixOf({{1, -2}, {3, 4}});
    const CMatrix b = MatrixOf({{2, 0}, {0, -5}});
    // Column-sum norms are 6 for a and max(2, 5) = 5 for b; row-sum norms are 7 and 5, giving 35
    // below.
    EXPECT_EQ(a.ColumnSumNormProduct(b), 6 * 5);
    EXPECT_EQ(a.RowSumNormProduct(b), 7 * 5);
    EXPECT_EQ(RowsOf(b), (Rows{{2, 0}, {0, -5}}));
}

// Both checks return 0 when the property holds and 1 at the first place it fails, writing one
// message line in that case only.
struct CheckCase {
    const char* name;
    // Pointer to a const member returning int, so one parameterised test drives both checks.
    int (CMatrix::*check)() const;
    Rows rows;
    int result;
    const char* output;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class MatrixChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(MatrixChecks, ReturnTheVerdictAndReportAFailureOnce) {
    const CheckCase& c = GetParam();
    const CMatrix a = MatrixOf(c.rows);
    // out must exist before the call so that it collects whatever the check prints; the text is
    // compared exactly, newline included.
    CoutCapture out;
    EXPECT_EQ((a.*c.check)(), c.result);
    EXPECT_EQ(out.Text(), c.output);
    // Neither check may alter the matrix it inspects.
    EXPECT_EQ(RowsOf(a), c.rows);
}

// Both messages are matched byte for byte, including the leading space and trailing newline of the
// second.
constexpr const char* kNotSymmetric = "No symetric\n";
constexpr const char* kNotDominant = " diag strictement dominante\n";

// TwoAsymmetricPairs and LaterRowsNotExamined each fail in two places yet expect one message;
// EqualityPasses shows a diagonal equal to the off-diagonal sum (2 against 2) passes; LastRowFails
// passes 3 against 2 and 2 against 2, then fails 3.5 against 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixChecks,
    ::testing::Values(
        CheckCase{"SymmetricOneByOne", &CMatrix::CheckSymmetric, {{5}}, 0, ""},
        CheckCase{"SymmetricThreeByThree",
                  &CMatrix::CheckSymmetric,
                  {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}},
                  0,
                  ""},
        // The comparison is exact: no tolerance for a last-digit difference.
        CheckCase{"NearlySymmetric",
                  &CMatrix::CheckSymmetric,
                  {{1, 2}, {2.0000001, 1}},
                  1,
                  kNotSymmetric},
        CheckCase{"TwoAsymmetricPairs",
                  &CMatrix::CheckSymmetric,
                  {{1, 2, 3}, {0, 4, 5}, {3, 0, 6}},
                  1,
                  kNotSymmetric},
        CheckCase{"Dominant", &CMatrix::CheckDiagonalDominance, {{4, 1}, {1, 3}}, 0, ""},
        CheckCase{
            "DominantByMagnitude", &CMatrix::CheckDiagonalDominance, {{-4, 1}, {1, -3}}, 0, ""},
        CheckCase{"EqualityPasses", &CMatrix::CheckDiagonalDominance, {{2, 2}, {0, 1}}, 0, ""},
        CheckCase{
            "FirstRowFails", &CMatrix::CheckDiagonalDominance, {{1, 2}, {0, 5}}, 1, kNotDominant},
        CheckCase{"LaterRowsNotExamined",
                  &CMatrix::CheckDiagonalDominance,
                  {{1, 0, 2}, {0, 1, 0}, {5, 5, 1}},
                  1,
                  kNotDominant},
        CheckCase{"LastRowFails",
                  &CMatrix::CheckDiagonalDominance,
                  {{3, 1, -1}, {0, 2, 2}, {-2, 2, 3.5}},
                  1,
                  kNotDominant}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

}  // namespace
