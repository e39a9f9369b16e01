// Pasting a clipboard text of ten megabytes, far larger than any figure, as the main thread
// sees it: BM_PasteHugeText is Edition › Coller's whole work on it (refused unread), and
// BM_ReadHugeText/10485760 the reading that it saves, the text converted and parsed as a
// figure's is; BM_ReadHugeText/1048576 is that reading for the largest text a paste still reads.
//
//   build/bench/paste_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QString>
#include <string_view>

#include "CVandrelDoc.h"
#include "FernFile.h"
#include "FernOwner.h"
#include "Messages.h"

namespace {

// The refusal is reported to no one: the benchmark measures the paste, not a message box.
class SilentDialogs : public UserDialogs {
public:
    void ShowMessage(QWidget*, const QString&) override {}
};

// Lines of prose, ten megabytes: what a large document copied by mistake looks like.
QString HugeText(qsizetype size = 10 << 20) {
    const QString line =
        QStringLiteral("Une ligne de texte copiée d'un long document, ni IFS ni figure.\n");
    QString text;
    text.reserve(size + line.size());
    while (text.size() < size) {
        text += line;
    }
    text.truncate(size);
    return text;
}

void BM_PasteHugeText(benchmark::State& state) {
    const QString text = HugeText();
    FernOwner owner;
    owner.Start();
    SilentDialogs dialogs;
    StatusNotices notices;
    CVandrelDoc document(owner, dialogs, notices);
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.PasteFigure(text));
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_PasteHugeText)->Unit(benchmark::kMillisecond);

void BM_ReadHugeText(benchmark::State& state) {
    const QString text = HugeText(state.range(0));
    for (auto _ : state) {
        const QByteArray bytes = text.toUtf8();
        const IfsReadResult read =
            ReadIfs(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        benchmark::DoNotOptimize(read.kind);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_ReadHugeText)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
