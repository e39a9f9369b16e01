#pragma once

// The process-wide fern model as a test found it, put back when the test ends: a test that
// changes the maps, the view or the generator, or fails half-way before undoing what it changed,
// leaves the next test the model it would have seen had it run first.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "FernModel.h"

class FernModelSnapshot {
public:
    FernModelSnapshot()
        : a_{FernModel::A1, FernModel::A2, FernModel::A3, FernModel::A4},
          b_{FernModel::B1, FernModel::B2, FernModel::B3, FernModel::B4},
          moreA_(FernModel::moreA),
          moreB_(FernModel::moreB),
          thresholds_(FernModel::thresholds),
          point_(FernModel::point),
          product_(FernModel::product),
          pointCount_(FernModel::pointCount),
          table_(FernModel::PointTable, FernModel::PointTable + POINT_COUNT),
          scale_(FernModel::scale),
          panOffset_(FernModel::panOffset),
          dragging_(FernModel::dragging),
          lastMouse_(FernModel::lastMouse),
          random_(FernModel::fernRandom) {}

    // Writes only what differs, so that a test that left the model alone writes nothing.
    void Restore() const {
        using namespace FernModel;
        CMatrix* a[4] = {&A1, &A2, &A3, &A4};
        CMatrix* b[4] = {&B1, &B2, &B3, &B4};
        for (int k = 0; k < 4; ++k) {
            Put(*a[k], a_[k]);
            Put(*b[k], b_[k]);
        }
        PutAll(moreA, moreA_);
        PutAll(moreB, moreB_);
        Put(thresholds, thresholds_);
        Put(point, point_);
        Put(product, product_);
        pointCount = pointCount_;
        if (!std::equal(table_.begin(), table_.end(), PointTable)) {
            std::copy(table_.begin(), table_.end(), PointTable);
        }
        scale = scale_;
        panOffset = panOffset_;
        dragging = dragging_;
        lastMouse = lastMouse_;
        fernRandom = random_;
    }

private:
    static bool Same(const CMatrix& x, const CMatrix& y) {
        if (x.rows != y.rows || x.cols != y.cols) {
            return false;
        }
        for (int r = 0; r < x.rows; ++r) {
            if (!std::equal(x.m[r], x.m[r] + x.cols, y.m[r])) {
                return false;
            }
        }
        return true;
    }

    static void Put(CMatrix& target, const CMatrix& saved) {
        if (Same(target, saved)) {
            return;
        }
        if (target.rows != saved.rows || target.cols != saved.cols) {
            target.Resize(saved.rows, saved.cols);
        }
        if (saved.rows > 0) {
            target.Assign(saved);
        }
    }

    static void PutAll(std::vector<CMatrix>& target, const std::vector<CMatrix>& saved) {
        if (std::equal(target.begin(), target.end(), saved.begin(), saved.end(), Same)) {
            return;
        }
        target.clear();
        for (const CMatrix& matrix : saved) {
            target.emplace_back(matrix);
        }
    }

    CMatrix a_[4];
    CMatrix b_[4];
    std::vector<CMatrix> moreA_;
    std::vector<CMatrix> moreB_;
    CMatrix thresholds_;
    CMatrix point_;
    CMatrix product_;
    int pointCount_;
    std::vector<PixelPoint> table_;
    double scale_;
    PixelPoint panOffset_;
    int dragging_;
    PixelPoint lastMouse_;
    FernRandom random_;
};

// Takes the snapshot as each test starts and puts it back once the test and its fixture are
// gone. Installed by the test programs' entry points.
class RestoreFernModelAfterEachTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { saved_.emplace(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (saved_) {
            saved_->Restore();
            saved_.reset();
        }
    }

private:
    std::optional<FernModelSnapshot> saved_;
};
