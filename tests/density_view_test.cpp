/*
 * Tests for the progressive density renderer and the view, print and menu code that use it. Most
 * renderer tests give a small request for the start fern and wait for the renderer to come to
 * rest. They then compare its picture, converted by Pixels, with the bytes the engine gives in one
 * go for the same chains via RunParallel and ToneMap. Other tests check how the renderer's worker
 * behaves under repeated requests, stops, pauses and tone edits, using the picture generation, the
 * chain count and PicturesShown. The fixture tests drive a shown view through its FernOwner and
 * reset the owner and its history after each test. The last test checks that the rendering menu
 * choice is stored in the settings and carried into a new window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "CMainFrame.h"
#include "CVandrelApp.h"
#include "CVandrelView.h"
#include "DensityRenderer.h"
#include "DensityTone.h"
#include "FernDensity.h"
#include "FernFile.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "ModelFigure.h"
#include "Printing.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "ViewHarness.h"

namespace {

// Timeout in milliseconds for the waits below, so a renderer that never rests makes a test fail
// instead of hang; the flood test uses its own 10000.
constexpr int WAIT_MS = 60000;

// The start fern, each map in its default colour, on a small picture.
DensityRequest SmallRequest(double targetQuality, int width = 120, int height = 90) {
    // Four maps of six coefficients each and four bounds, given here directly so the request does
    // not depend on the program's current fern.
    FernFigure figure;
    figure.maps = {{0.0, 0.0, 0.0, 0.16, 0.0, 0.0},
                   {0.2, -0.26, 0.23, 0.22, 0.0, 1.6},
                   {-0.15, 0.28, 0.26, 0.24, 0.0, 0.44},
                   {0.85, 0.04, -0.04, 0.85, 0.0, 1.6}};
    figure.bounds = {0.01, 0.08, 0.15, 1.0};
    figure.view = FernView{8.0, 0, 0};
    // Only the target quality of the look is set; every other look setting keeps its default, and
    // DensityRequestFor derives the request's tone from it.
    FernLook look;
    look.targetQuality = targetQuality;
    DensityRequest request = DensityRequestFor(figure, look, width, height);
    // The origin sits at the horizontal centre and 4 pixels above the bottom row: (60, 86) for the
    // default 120 x 90.
    request.job.originX = width / 2;
    request.job.originY = height - 4;
    return request;
}

// The picture the request refines to, made in one go by the engine.
std::vector<std::uint32_t> DirectPicture(const DensityRequest& request) {
    // All TargetChains(request) chains from chain 0, on one thread, into one buffer. The
    // renderer's final picture must equal these bytes exactly, whatever its passes and threads
    // were.
    const DensityBuffer buffer = RunParallel(request.job, 0, TargetChains(request), 1);
    return ToneMap(buffer, request.job.supersample, request.tone);
}

// Returns the image's pixels row by row as 32-bit words, the same form as ToneMap's output.
std::vector<std::uint32_t> Pixels(const QImage& image) {
    // RGB32 stores each pixel as one 0xFFRRGGBB word, so a converted image can be compared word
    // for word with a tone map.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < rgb.height(); ++y) {
        // Only width words are copied from each scan line, so any padding at the end of a line
        // stays out of the vector.
        const auto* line = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        pixels.insert(pixels.end(), line, line + rgb.width());
    }
    return pixels;
}

// Polls while events are handled until the renderer reports that it is resting, and returns false
// if WAIT_MS passes first.
bool WaitForRest(const DensityRenderer& renderer) {
    return QTest::qWaitFor([&] { return renderer.Resting(); }, WAIT_MS);
}

// Waits until the worker sleeps, then takes every picture it sent before: after this, no
// picture is on its way.
bool WaitForSleepingWorker(const DensityRenderer& renderer) {
    if (!QTest::qWaitFor([&] { return renderer.WorkerWaiting(); }, WAIT_MS)) {
        return false;
    }
    // Delivers every event already posted, including pictureChanged events from earlier passes, so
    // PicturesShown no longer changes once this returns.
    QCoreApplication::sendPostedEvents();
    return true;
}

// Pictures of a renderer in the order they came, by the request they show.
struct PictureLog {
    // The connection is made with `context` as its receiver, and Qt drops it when the log is
    // destroyed, so the lambda never runs on a dead log.
    explicit PictureLog(const DensityRenderer& renderer) {
        QObject::connect(&renderer, &DensityRenderer::pictureChanged, &context, [this, &renderer] {
            // Generations are stored in the order the signals arrive; tests check that this order
            // never goes backwards.
            generations.push_back(renderer.Picture().generation);
        });
    }
    QObject context;
    std::vector<std::uint64_t> generations;
};

TEST(DensityToneMap, GivesToneMapsBytesForOneBufferAndForASumOfBuffers) {
    const DensityRequest request = SmallRequest(40);
    const DensityJob& job = request.job;
    const std::int64_t chains = TargetChains(request);
    DensityBuffer whole = RunParallel(job, 0, chains, 1);
    // The same chains split unevenly between two buffers.
    DensityBuffer first = DensityBuffer::For(job);
    DensityBuffer second = DensityBuffer::For(job);
    Accumulate(job, 0, chains / 3, first);
    Accumulate(job, chains / 3, chains - chains / 3, second);
    const DensityBuffer parts[] = {first, second};
    struct Case {
        const char* name;
        ToneSettings tone;
    };
    // ToneSettings is filled in order as background, brightness, gamma and vibrancy. The last case
    // uses zero brightness, a negative gamma and vibrancy 2, so both paths must also agree on
    // settings outside the usual ranges.
    const Case cases[] = {
        {"white, defaults", ToneSettings{}},
        {"black, half vibrancy", ToneSettings{0x000000, 1.0, 2.2, 0.5}},
        {"bright, gamma 1, no vibrancy", ToneSettings{0x204060, 3.0, 1.0, 0.0}},
        {"no brightness, bad gamma", ToneSettings{0xFFFFFF, 0.0, -1.0, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> expected = ToneMap(whole, 1, c.tone);
        ASSERT_FALSE(expected.empty());
        // ToneMapSum takes no supersample factor, so it is compared with ToneMap at one cell a
        // pixel, first for a single buffer and then for the two partial buffers.
        EXPECT_EQ(ToneMapSum(std::span<const DensityBuffer>(&whole, 1), c.tone), expected);
        EXPECT_EQ(ToneMapSum(parts, c.tone), expected);
    }
    // An empty buffer is the background throughout.
    const DensityBuffer empty = DensityBuffer::For(job);
    // A buffer with no hits must give the same background picture from both functions.
    EXPECT_EQ(ToneMapSum(std::span<const DensityBuffer>(&empty, 1), ToneSettings{}),
              ToneMap(empty, 1, ToneSettings{}));
}

TEST(DensityRenderer, FinalPictureIsTheEnginesWhateverTheThreads) {
    const DensityRequest request = SmallRequest(60);
    const std::vector<std::uint32_t> expected = DirectPicture(request);
    // The thread count is set through the environment before each renderer is made, and it is
    // cleared after the loop.
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(threads);
        setenv("VANDREL_THREADS", threads, 1);
        DensityRenderer::Pacing pacing;
        // With no frame delay and 20000 points in the first pass, at least three pictures are
        // expected before the final one.
        pacing.frameMs = 0;
        pacing.firstPassPoints = 20000;  // several passes before the target
        DensityRenderer renderer(pacing);
        QSignalSpy pictures(&renderer, &DensityRenderer::pictureChanged);
        renderer.Render(request);
        ASSERT_TRUE(WaitForRest(renderer));
        const DensityPicture& last = renderer.Picture();
        EXPECT_TRUE(last.final);
        // The final picture holds exactly the target chains, not more.
        EXPECT_EQ(last.chains, TargetChains(request));
        EXPECT_GE(last.quality, 60.0);
        EXPECT_GE(pictures.count(), 3);
        EXPECT_EQ(Pixels(last.image), expected);
    }
    unsetenv("VANDREL_THREADS");
}

TEST(DensityRenderer, ComesToRestAtTheTargetAndThenTakesNoProcessorTime) {
    DensityRenderer renderer;
    renderer.Render(SmallRequest(30));
    ASSERT_TRUE(WaitForRest(renderer));
    // Pictures counted at rest; no pass may add to this while the worker sleeps.
    const std::int64_t shown = renderer.PicturesShown();
    // At rest the worker sleeps on its condition: no pass, no processor time.
    ASSERT_TRUE(WaitForSleepingWorker(renderer));
    EXPECT_EQ(renderer.PicturesShown(), shown);
    // The same request again changes nothing.
    renderer.Render(SmallRequest(30));
    EXPECT_TRUE(renderer.Resting());
    ASSERT_TRUE(WaitForSleepingWorker(renderer));
    EXPECT_EQ(renderer.PicturesShown(), shown);
}

TEST(DensityRenderer, TimeLimitEndsTheRefinement) {
    DensityRenderer::Pacing pacing;
    // A zero time limit ends the refinement after the first pass, long before a target of 1e6, and
    // that picture is still marked final.
    pacing.timeLimitSeconds = 0.0;
    DensityRenderer renderer(pacing);
    renderer.Render(SmallRequest(1e6));
    ASSERT_TRUE(WaitForRest(renderer));
    EXPECT_TRUE(renderer.Picture().final);
    EXPECT_LT(renderer.Picture().chains, TargetChains(SmallRequest(1e6)));
}

TEST(DensityRenderer, NewRequestsReplaceTheOldAndOnlyNewerPicturesFollow) {
    DensityRenderer::Pacing pacing;
    pacing.firstPassPoints = 20000;
    DensityRenderer renderer(pacing);
    PictureLog log(renderer);
    // A long refinement, replaced before it ends by a flood of requests.
    renderer.Render(SmallRequest(1e5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.PicturesShown() > 0; }, WAIT_MS));
    DensityRequest last;
    for (int i = 1; i <= 20; ++i) {
        last = SmallRequest(40);
        // Each request pans one more pixel, so no two requests in the flood are the same.
        last.job.panX = i;
        renderer.Render(last);
        // Handling events between requests lets pictures of older requests arrive while the flood
        // goes on.
        QApplication::processEvents();
    }
    ASSERT_TRUE(WaitForRest(renderer));
    EXPECT_TRUE(renderer.ShowsNewest());
    EXPECT_EQ(Pixels(renderer.Picture().image), DirectPicture(last));
    // Generations in arrival order must not decrease: a picture of an older request never follows
    // one of a newer request.
    EXPECT_TRUE(std::is_sorted(log.generations.begin(), log.generations.end()));
}

// The picture of the request's first `chains` chains, made in one go by the engine.
std::vector<std::uint32_t> PictureOfChains(const DensityRequest& request, std::int64_t chains) {
    const DensityBuffer buffer = RunParallel(request.job, 0, chains, 1);
    return ToneMap(buffer, request.job.supersample, request.tone);
}

TEST(DensityRenderer, EveryPictureOfAFloodIsTheFullPictureOfItsChains) {
    // A flood of requests, one an event loop turn: each picture taken, the first of a request
    // too, is the full-size picture of the chains it names, at least one.
    DensityRenderer renderer;
    // Index 0 is a placeholder, because generations start at 1 and index this vector directly.
    std::vector<DensityRequest> requests(1);  // by generation, from 1
    std::vector<DensityPicture> taken;
    QObject context;
    QObject::connect(&renderer, &DensityRenderer::pictureChanged, &context,
                     [&] { taken.push_back(renderer.Picture()); });
    for (int i = 1; i <= 40; ++i) {
        DensityRequest request = SmallRequest(60, 320, 240);
        request.job.panX = i;
        requests.push_back(request);
        renderer.Render(request);
        // Every tenth request waits for a picture of a request sent since the one before, so
        // that the flood is shown on the way and not only at its end.
        if (i % 10 == 0) {
            // At i = 10 this waits for generation 1 or later, and at i = 20 for generation 11 or
            // later, which is a request from the current ten.
            const std::uint64_t sent = static_cast<std::uint64_t>(i - 9);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !taken.empty() && taken.back().generation >= sent; }, 10000));
        }
    }
    ASSERT_TRUE(WaitForRest(renderer));
    ASSERT_GE(taken.size(), 2u);
    for (const DensityPicture& picture : taken) {
        SCOPED_TRACE(picture.generation);
        // Guards the lookup below against a generation that no request was given.
        ASSERT_LT(picture.generation, requests.size());
        const DensityRequest& request = requests[picture.generation];
        EXPECT_GE(picture.chains, 1);
        EXPECT_EQ(picture.image.size(), QSize(320, 240));
        // Each picture must equal the engine's picture of exactly its own chain count and its own
        // request, including the first picture of a request.
        EXPECT_EQ(Pixels(picture.image), PictureOfChains(request, picture.chains));
    }
}

TEST(DensityRenderer, ToneEditKeepsTheCountsAndRetonesThemAtOnce) {
    struct Case {
        const char* name;
        void (*edit)(DensityRequest&);
        bool keeps;  // whether the counts go on
    };
    const Case cases[] = {
        {"brightness", [](DensityRequest& r) { r.tone.brightness *= 2.0; }, true},
        {"gamma", [](DensityRequest& r) { r.tone.gamma = 1.0; }, true},
        {"vibrancy", [](DensityRequest& r) { r.tone.vibrancy = 0.0; }, true},
        {"background", [](DensityRequest& r) { r.tone.background = 0x102030; }, true},
        {"target raised", [](DensityRequest& r) { r.targetQuality *= 2.0; }, true},
        {"target below the counts", [](DensityRequest& r) { r.targetQuality = 0.5; }, false},
        {"figure moved", [](DensityRequest& r) { r.job.panX += 1; }, false},
    };
    for (const int threads : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", threads " << threads);
            DensityRenderer::Pacing pacing;
            pacing.frameMs = 0;
            pacing.firstPassPoints = 40000;
            // Equal first and later passes of 40000 points, with no frame delay, give many
            // pictures, so the edit arrives while counting is still under way.
            pacing.mostPassPoints = 40000;  // many small passes: the edit comes mid-way
            pacing.threads = threads;
            DensityRenderer renderer(pacing);
            const DensityRequest before = SmallRequest(150);
            renderer.Render(before);
            // At least three pictures must be shown before the edit, so `counted` is taken from a
            // refinement already in progress.
            ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.PicturesShown() >= 3; }, WAIT_MS));
            const std::int64_t counted = renderer.Picture().chains;
            DensityRequest after = before;
            c.edit(after);
            std::optional<DensityPicture> first;
            QObject context;
            QObject::connect(&renderer, &DensityRenderer::pictureChanged, &context, [&] {
                // Keeps only the first picture that shows the edited request, skipping any
                // pictures of `before` still arriving.
                if (!first && renderer.ShowsNewest()) {
                    first = renderer.Picture();
                }
            });
            renderer.Render(after);
            ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, WAIT_MS));
            if (c.keeps) {
                // The counts did not start again: the first picture of the edit holds the
                // chains counted before it, in the new tone.
                EXPECT_GE(first->chains, counted);
            } else {
                // A moved figure, or a target below what is already counted, must start counting
                // again, so its first picture holds fewer chains.
                EXPECT_LT(first->chains, counted);
            }
            // Whether or not the counts were kept, the first picture must be the exact tone map of
            // its chains under the edited request.
            EXPECT_EQ(Pixels(first->image), PictureOfChains(after, first->chains));
            ASSERT_TRUE(WaitForRest(renderer));
            EXPECT_EQ(renderer.Picture().chains, TargetChains(after));
            EXPECT_EQ(Pixels(renderer.Picture().image), DirectPicture(after));
        }
    }
}

TEST(DensityRenderer, StopDropsThePicturesOnTheirWay) {
    DensityRenderer renderer;
    renderer.Render(SmallRequest(1e5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.PicturesShown() > 0; }, WAIT_MS));
    // After Stop the shown picture is a null image and the count of shown pictures is frozen, even
    // though pictures may still have been on their way.
    renderer.Stop();
    const std::int64_t shown = renderer.PicturesShown();
    EXPECT_TRUE(renderer.Picture().image.isNull());
    ASSERT_TRUE(WaitForSleepingWorker(renderer));
    EXPECT_EQ(renderer.PicturesShown(), shown);
    EXPECT_TRUE(renderer.Resting());
}

TEST(DensityRenderer, PausedStartsNoPassAndResumesWhereItWas) {
    const DensityRequest request = SmallRequest(60);
    DensityRenderer renderer;
    // A renderer paused before its first request must show nothing until it is resumed.
    renderer.SetPaused(true);
    renderer.Render(request);
    ASSERT_TRUE(WaitForSleepingWorker(renderer));
    EXPECT_EQ(renderer.PicturesShown(), 0);
    renderer.SetPaused(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.PicturesShown() > 0; }, WAIT_MS));
    // Paused between passes: at most the pass under way still comes.
    renderer.SetPaused(true);
    ASSERT_TRUE(WaitForSleepingWorker(renderer));
    const std::int64_t shown = renderer.PicturesShown();
    ASSERT_TRUE(WaitForSleepingWorker(renderer));
    EXPECT_EQ(renderer.PicturesShown(), shown);
    renderer.SetPaused(false);
    ASSERT_TRUE(WaitForRest(renderer));
    // After resuming, the final picture is still the engine's one-go picture of the request.
    EXPECT_EQ(Pixels(renderer.Picture().image), DirectPicture(request));
}

TEST(DensityRenderer, UnrunnableRequestGivesTheBackground) {
    DensityRequest request = SmallRequest(30);
    // An infinite scale leaves nothing the engine can run, yet the renderer must still come to
    // rest with a picture of the request's full size.
    request.job.scale = std::numeric_limits<double>::infinity();
    request.tone.background = 0x000000;
    DensityRenderer renderer;
    renderer.Render(request);
    ASSERT_TRUE(WaitForRest(renderer));
    const QImage& image = renderer.Picture().image;
    ASSERT_EQ(image.size(), QSize(120, 90));
    // The centre pixel of 120 x 90 is the black background.
    EXPECT_EQ(image.pixel(60, 45), 0xFF000000u);
}

// A small view, so that it comes to rest soon at the default target quality.
class DensityViewTest : public ::testing::Test {
protected:
    // A 240 x 180 view, small enough to reach the default target quality quickly.
    void SetUp() override { view = ViewHarness::ShowView(program, 240, 180); }

    void TearDown() override {
        // The view is destroyed first, then the owner's fern and undo history are reset so the
        // next test starts from the same state.
        view.reset();
        program.Owner().Reset();
        program.Owner().ClearHistory();
    }

    DensityRequest ViewRequest() const {
        // Built from the current fern and the owner's look at the view's size, so DirectPicture
        // gives what the view should show.
        return DensityRequestFor(CaptureFern(), program.Owner().Look(), view->width(),
                                 view->height());
    }

    Program program;
    std::unique_ptr<CVandrelView> view;
};

// Each change of the owner asks the renderer for one picture, whether the view repaints at
// once or the change's caller repaints later.
TEST_F(DensityViewTest, OneChangeAsksForOneDensityPicture) {
    FernOwner& owner = program.Owner();
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a new scale", [&] { owner.SetScale(40.0); }},
        {"a pan", [&] { owner.Pan(10, -5); }},
        {"a change that erases",
         [&] {
             // The two owner changes move A4's first coefficient by +0.01 and then -0.01, so the
             // model ends the loop where it began.
             owner.Change({StepKind::ParametersSlider, "le curseur", {}, Redraw::Erase, false},
                          [] { FernModel::A4.m[0][0] += 0.01; });
         }},
        {"a change repainted by its caller",
         [&] {
             owner.Change({StepKind::MidiController, "le contrôleur", {}, Redraw::None, false},
                          [] { FernModel::A4.m[0][0] -= 0.01; });
         }},
    };
    // Each case waits for rest first, so the generation it reads belongs to the previous change.
    view->SetRendering(Rendering::Density);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WaitForRest(view->Renderer()));
        const std::uint64_t before = view->Renderer().Picture().generation;
        c.change();
        ASSERT_TRUE(WaitForRest(view->Renderer()));
        // Exactly one new request per change, whether the view erases at once or nothing is
        // redrawn until the caller repaints.
        EXPECT_EQ(view->Renderer().Picture().generation, before + 1);
    }
    view->SetRendering(Rendering::Points);
}

TEST_F(DensityViewTest, ShowsTheDensityPictureOfTheFigureAndItsQuality) {
    const QImage points = view->ShownPicture();
    QSignalSpy shown(view.get(), &CVandrelView::shownPictureChanged);
    QSignalSpy status(view.get(), &CVandrelView::densityStatusChanged);
    EXPECT_TRUE(view->DensityStatusText().isEmpty());
    view->SetRendering(Rendering::Density);
    ASSERT_TRUE(WaitForRest(view->Renderer()));
    // More than one shownPictureChanged means intermediate pictures were shown on the way to the
    // final one.
    EXPECT_GT(shown.count(), 1);
    EXPECT_EQ(view->ShownPicture().size(), view->size());
    EXPECT_EQ(Pixels(view->ShownPicture()), DirectPicture(ViewRequest()));
    // The default target is 1000 points a pixel: the thousands are set apart the French way.
    const QString text = view->DensityStatusText();
    const QRegularExpression form(
        QStringLiteral("^Densité : \\d{1,3}(\u202F\\d{3})* points/pixel$"));
    EXPECT_TRUE(form.match(text).hasMatch()) << text.toStdString();
    QString digits = text;
    // Removing every non-digit joins the groups, so a text of 1 234 points gives 1234, which is
    // compared with the quality truncated to an integer.
    digits.remove(QRegularExpression(QStringLiteral("\\D")));
    EXPECT_EQ(digits.toLongLong(), static_cast<qlonglong>(view->Renderer().Picture().quality));
    EXPECT_GE(view->Renderer().Picture().quality, 1000.0);
    // The last status signal carries the same text the view reports.
    EXPECT_EQ(status.takeLast().at(0).toString(), view->DensityStatusText());
    // A change of the view starts again on the new figure.
    ASSERT_TRUE(program.Owner().SetScale(40.0));
    ASSERT_TRUE(WaitForRest(view->Renderer()));
    EXPECT_EQ(Pixels(view->ShownPicture()), DirectPicture(ViewRequest()));
    // Back to the points: the same picture as before, pixel for pixel, and no quality shown.
    ASSERT_TRUE(program.Owner().SetScale(50.0));
    view->SetRendering(Rendering::Points);
    ViewHarness::Repaint(*view);
    EXPECT_TRUE(view->DensityStatusText().isEmpty());
    EXPECT_EQ(view->ShownPicture(), points);
}

TEST_F(DensityViewTest, PausesWhileTheWindowIsMinimised) {
    view->SetRendering(Rendering::Density);
    EXPECT_FALSE(view->Renderer().Paused());
    view->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->Renderer().Paused(); }, WAIT_MS));
    view->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Renderer().Paused(); }, WAIT_MS));
    EXPECT_TRUE(WaitForRest(view->Renderer()));
}

TEST_F(DensityViewTest, PrintsTheDensityPictureScaledToThePage) {
    // The whole fern in a 200 x 150 view.
    ASSERT_TRUE(program.Owner().SetView(12.0, PixelPoint{-400, -565}));
    const QSize viewSize(200, 150);
    const QRect page(0, 0, 400, 500);
    // The rectangle of the page where the scaled picture must lie; every non-white pixel drawn
    // must fall inside it.
    const QRect target = Printing::PictureRect(viewSize, page);
    struct Case {
        Rendering rendering;
        bool green;
    };
    for (const Case c : {Case{Rendering::Points, true}, Case{Rendering::Density, false}}) {
        SCOPED_TRACE(c.green ? "points" : "density");
        QImage sheet(page.size(), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        Printing::OnDraw(painter, page, viewSize, c.rendering);
        painter.end();
        int lit = 0;
        int green = 0;
        QRect litBox;
        for (int y = 0; y < sheet.height(); ++y) {
            for (int x = 0; x < sheet.width(); ++x) {
                // Alpha is forced to opaque so only the colour decides whether a pixel counts as
                // white.
                const QRgb pixel = sheet.pixel(x, y) | 0xFF000000u;
                if (pixel != 0xFFFFFFFFu) {
                    ++lit;
                    litBox |= QRect(x, y, 1, 1);
                }
                green += pixel == ViewHarness::GREEN ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 3000);
        EXPECT_TRUE(target.contains(litBox)) << litBox.x() << "," << litBox.y();
        // Only the points rendering draws ViewHarness::GREEN pixels; the density picture has none.
        EXPECT_EQ(green > 0, c.green);
    }
    // A 200 x 150 view on a 400 x 500 page gives factor 2, while a 2000 x 1500 view on an 8000 x
    // 6000 page gives 1.
    EXPECT_EQ(Printing::DensityPictureFactor(viewSize, page.size()), 2);
    EXPECT_EQ(Printing::DensityPictureFactor(QSize(2000, 1500), QSize(8000, 6000)), 1);
}

TEST(DensityMenu, RenderingIsARadioChoiceKeptInTheSettings) {
    auto* app = static_cast<CVandrelApp*>(qApp);
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->MainFrame();
    QAction* points = frame->Action(Ids::ID_VIEW_RENDER_POINTS);
    QAction* density = frame->Action(Ids::ID_VIEW_RENDER_DENSITY);
    ASSERT_NE(points, nullptr);
    ASSERT_NE(density, nullptr);
    // A fresh window starts with the points rendering checked and an empty density pane.
    EXPECT_TRUE(points->isChecked());
    EXPECT_FALSE(density->isChecked());
    EXPECT_EQ(frame->View()->CurrentRendering(), Rendering::Points);
    EXPECT_TRUE(frame->Panes().DensityPaneText().isEmpty());

    // Triggering the density action unchecks points, switches the view and stores "density" under
    // View/Rendering.
    density->trigger();
    EXPECT_TRUE(density->isChecked());
    EXPECT_FALSE(points->isChecked());
    EXPECT_EQ(frame->View()->CurrentRendering(), Rendering::Density);
    EXPECT_EQ(OpenSettings()->value("View/Rendering").toString(), QStringLiteral("density"));
    // The pane gets its text only once the renderer has shown a picture, so this waits for it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !frame->Panes().DensityPaneText().isEmpty(); }, WAIT_MS));
    EXPECT_TRUE(frame->Panes().DensityPaneText().startsWith(QStringLiteral("Densité : ")));
    // Copier gives image programs the density picture that is shown, not the points behind it.
    // No event is handled between the copy and the comparison, so no newer picture comes.
    frame->Action(Ids::ID_EDIT_COPY)->trigger();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(copied->imageData()).convertToFormat(QImage::Format_RGB32),
              frame->View()->ShownPicture().convertToFormat(QImage::Format_RGB32));

    // A new window starts in the kept rendering.
    ASSERT_TRUE(app->InitInstance());
    frame = app->MainFrame();
    EXPECT_EQ(frame->View()->CurrentRendering(), Rendering::Density);
    EXPECT_TRUE(frame->Action(Ids::ID_VIEW_RENDER_DENSITY)->isChecked());

    // Switching back stores "points" and clears the density pane text.
    frame->Action(Ids::ID_VIEW_RENDER_POINTS)->trigger();
    EXPECT_EQ(frame->View()->CurrentRendering(), Rendering::Points);
    EXPECT_EQ(OpenSettings()->value("View/Rendering").toString(), QStringLiteral("points"));
    EXPECT_TRUE(frame->Panes().DensityPaneText().isEmpty());
}

}  // namespace
