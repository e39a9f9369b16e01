#include "ModelFigure.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "FernModel.h"

namespace {

// The model's map count for a figure of `maps` maps: the fern's four at least.
std::size_t ModelMapCount(std::size_t maps) {
    return std::max<std::size_t>(maps, 4);
}

void SetCells(CMatrix& m, int rows, int cols, std::initializer_list<double> cells) {
    if (m.rows != rows || m.cols != cols) {
        m.Resize(rows, cols);
    }
    auto cell = cells.begin();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            m.m[r][c] = *cell++;
        }
    }
}

double Cell(const CMatrix& m, int r, int c) {
    return r < m.rows && c < m.cols ? m.m[r][c] : 0.0;
}

// The matrices of map k in the game's order A1, A2, A3, moreA.., A4 of `count` maps.
CMatrix& MatrixA(int k, int count) {
    using namespace FernModel;
    CMatrix* fixed[] = {&A1, &A2, &A3};
    return k < 3 ? *fixed[k] : k == count - 1 ? A4 : moreA[static_cast<std::size_t>(k - 3)];
}

CMatrix& MatrixB(int k, int count) {
    using namespace FernModel;
    CMatrix* fixed[] = {&B1, &B2, &B3};
    return k < 3 ? *fixed[k] : k == count - 1 ? B4 : moreB[static_cast<std::size_t>(k - 3)];
}

}  // namespace

FernFigure CaptureFern() {
    using namespace FernModel;
    FernFigure figure;
    const int count = FernMapCount();
    for (int k = 0; k < count; ++k) {
        const CMatrix& a = MatrixA(k, count);
        const CMatrix& b = MatrixB(k, count);
        figure.maps.push_back({Cell(a, 0, 0), Cell(a, 0, 1), Cell(a, 1, 0), Cell(a, 1, 1),
                               Cell(b, 0, 0), Cell(b, 1, 0)});
        figure.bounds.push_back(Cell(thresholds, 0, k));
    }
    figure.view = FernView{scale, panOffset.x, panOffset.y};
    return figure;
}

void ApplyFern(const FernFigure& figure) {
    using namespace FernModel;
    if (!figure.maps.empty()) {
        const std::size_t given = figure.maps.size();
        const std::size_t count = ModelMapCount(given);
        const auto bound = [&figure](std::size_t k) {
            return k < figure.bounds.size() ? figure.bounds[k] : 0.0;
        };
        // The figure's maps but the last fill the model from A1; zero maps of probability 0,
        // whose bound is the one before them, fill the rest before the main map.
        std::vector<AffineMap> maps(count);
        std::vector<double> bounds(count);
        double below = 0;
        for (std::size_t k = 0; k + 1 < count; ++k) {
            if (k + 1 < given) {
                maps[k] = figure.maps[k];
                below = bound(k);
            }
            bounds[k] = below;
        }
        maps[count - 1] = figure.maps[given - 1];
        bounds[count - 1] = bound(given - 1);

        moreA.resize(count - 4);
        moreB.resize(count - 4);
        const int modelCount = static_cast<int>(count);
        for (int k = 0; k < modelCount; ++k) {
            const AffineMap& m = maps[static_cast<std::size_t>(k)];
            SetCells(MatrixA(k, modelCount), 2, 2, {m.a, m.b, m.c, m.d});
            SetCells(MatrixB(k, modelCount), 2, 1, {m.e, m.f});
        }
        if (thresholds.rows != 1 || thresholds.cols != modelCount) {
            thresholds.Resize(1, modelCount);
        }
        std::copy(bounds.begin(), bounds.end(), thresholds.m[0]);
    }
    if (figure.view) {
        scale = figure.view->scale;
        panOffset = {figure.view->panX, figure.view->panY};
    }
}
