// One step of a live Parameters slider on the offscreen platform, from end to end: the update
// of the coefficient and the edit boxes, the regeneration of all 100000 points, and the repaint
// of the view over the old picture and of the dialog. It runs inside the dialog's modal loop,
// opened by the view's command as the menu opens it.
//
//   build/bench/parameters_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSlider>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "CParametersDlg.h"
#include "CVandrelView.h"
#include "FernModel.h"
#include "Program.h"
#include "ResourceIds.h"
#include "ViewHarness.h"

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 900;

CVandrelView* view = nullptr;

void BM_SliderStep(benchmark::State& state) {
    QSlider* slider =
        ParametersState::parametersDialog->SliderItem(CParametersDlg::IDC_SLIDER_A4_00);
    int position = 50;
    for (auto _ : state) {
        // Back and forth between two neighbouring positions, so that every step changes the
        // coefficient and the fern stays the usual one.
        position = position == 50 ? 51 : 50;
        slider->setSliderPosition(position);
        view->repaint();
        ParametersState::parametersDialog->repaint();
    }
}
BENCHMARK(BM_SliderStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Program program;
    const std::unique_ptr<CVandrelView> mainView = ViewHarness::MakeView(program);
    view = mainView.get();
    mainView->resize(WIDTH, HEIGHT);
    mainView->show();
    mainView->repaint();
    QTimer::singleShot(0, [] {
        benchmark::RunSpecifiedBenchmarks();
        ParametersState::parametersDialog->close();
    });
    mainView->OnCmdMsg(Ids::ID_PARAMETERS, true);
    benchmark::Shutdown();
    return 0;
}
