#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QtPrinting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "CVandrelApp.h"
#include "CVandrelDoc.h"
#include "CVandrelView.h"
#include "CommandLine.h"
#include "DensityExport.h"
#include "EmptyFolder.h"
#include "FernFile.h"
#include "FernFraming.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "FileDialogs.h"
#include "FileNames.h"
#include "IfsCases.h"
#include "ImageExport.h"
#include "Messages.h"
#include "MidiEvents.h"
#include "MidiState.h"
#include "ModelFigure.h"
#include "Printing.h"
#include "RecentFileList.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "TerminationSignals.h"
#include "TestApp.h"
#include "TestDialogs.h"
#include "ViewHarness.h"
#include "WindowPlacement.h"

namespace {

// The program started afresh with an empty recent-file list; message boxes and file dialogs
// are answered by the test.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QSettings().clear();
        Start();
    }

    void TearDown() override {
        // The view is process-wide: the next test starts from the start view.
        FernModel::scale = FernOwner::START_VIEW.scale;
        FernModel::panOffset = {FernOwner::START_VIEW.panX, FernOwner::START_VIEW.panY};
        EmptyFolder(dir.path());
        // The answers go with the test: what the program asks after it is answered as at the
        // start of the run.
        Dialogs().message = {};
        Dialogs().fileName = {};
        Dialogs().question = [](QWidget*, const QString&) { return SaveAnswer::No; };
        Exports().choice = {};
        QSettings().clear();
    }

    void Start() {
        app = static_cast<CVandrelApp*>(qApp);
        ASSERT_TRUE(app->InitInstance());
        Answer();
        frame = app->MainFrame();
        QApplication::processEvents();
    }

    // The program just made reports and asks through the test: messages and questions are kept,
    // a file name is `answer`, the question whether to save is `reply`.
    void Answer() {
        Dialogs().message = [this](QWidget*, const QString& text) { messages.push_back(text); };
        Dialogs().fileName = [this](bool, const QString&) {
            ++asked;
            return answer;
        };
        Dialogs().question = [this](QWidget*, const QString& text) {
            questions.push_back(text);
            return reply;
        };
    }

    static TestDialogs& Dialogs() { return TestDialogsOf(AppObjects()); }
    static TestExportDialogs& Exports() { return TestExportDialogsOf(AppObjects()); }

    void Restart() {
        app->ExitInstance();
        Start();
    }

    QString MakeFile(const QString& name, const QByteArray& content = "une fougère") {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    void Command(int id) { frame->Action(id)->trigger(); }

    void Open(const QString& path) {
        answer = path;
        Command(Ids::ID_FILE_OPEN);
    }

    QStringList Recent() const { return app->RecentFiles().Files(); }

    QTemporaryDir dir;
    QString answer;
    std::vector<QString> messages;
    std::vector<QString> questions;
    SaveAnswer reply = SaveAnswer::No;
    int asked = 0;
    CVandrelApp* app = nullptr;
    CMainFrame* frame = nullptr;
};

TEST_F(DocumentTest, SaveWritesTheFernAndOpenBringsItBack) {
    // A fern reshaped by the sliders and a controller, zoomed and moved.
    FernModel::A4.m[0][0] = 0.85 * (0.37 - 0.1);
    FernModel::A4.m[1][1] = 0.85 + 1.0 / 3.0;
    FernModel::scale = 50.0 * 1.1 * 1.1;
    FernModel::panOffset = {-31, 17};
    GenerateFern();
    const FernFigure shaped = CaptureFern();

    answer = dir.filePath("fougere");
    Command(Ids::ID_FILE_SAVE);
    const QString saved = dir.filePath("fougere.ifs");  // the IFS filter adds the extension
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("fougere.ifs[*] - vandrel"));
    EXPECT_FALSE(app->Document()->IsModified());
    EXPECT_EQ(Recent(), QStringList{saved});
    EXPECT_EQ(frame->Action(Ids::ID_FILE_MRU_FILE1)->text(), QStringLiteral("&1 ") + saved);
    EXPECT_TRUE(messages.empty());
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("fougere {\n")) << text.constData();

    // Changed again, then the file opened: the fern, its view and its picture come back.
    FernModel::A4.m[0][1] = 0.3;
    FernModel::scale = 20.0;
    FernModel::panOffset = {};
    GenerateFern();
    Open(saved);
    EXPECT_EQ(questions.size(), 1u);  // the changed fern was offered for saving first
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(SameMaps(CaptureFern(), shaped));
    EXPECT_EQ(FernModel::scale, shaped.view->scale);
    EXPECT_EQ(FernModel::panOffset, (PixelPoint{-31, 17}));
    const std::vector<PixelPoint> opened(FernModel::PointTable,
                                         FernModel::PointTable + POINT_COUNT);
    RestartIteration();
    GenerateFern();
    EXPECT_EQ(std::vector<PixelPoint>(FernModel::PointTable, FernModel::PointTable + POINT_COUNT),
              opened);

    // Saving again goes to the same file without asking.
    answer.clear();
    Command(Ids::ID_FILE_SAVE);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("fougere.ifs[*] - vandrel"));
    FernModel::scale = 50.0;
    FernModel::panOffset = {};
    InitFern();
}

// The look is the document's too: changing it marks the document modified, saving writes it,
// and opening the file brings it back.
TEST_F(DocumentTest, TheLookIsSavedWithTheFigureAndComesBackWithIt) {
    FernOwner& owner = AppObjects().Owner();
    FernLook look;
    look.colours = {0x123456};
    look.tone = {0x000000, 1.0 / 3.0, 2.5, 0.75};
    look.targetQuality = 300;
    ASSERT_TRUE(owner.ChangeLook(
        {StepKind::RenderSettings, "les réglages du rendu", {}, Redraw::Erase, false}, look));
    EXPECT_TRUE(frame->isWindowModified());

    answer = dir.filePath("couleurs.ifs");
    Command(Ids::ID_FILE_SAVE_AS);
    EXPECT_FALSE(frame->isWindowModified());
    QFile file(answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\n  ; vandrel-colours 123456 ")) << text.constData();
    EXPECT_TRUE(text.contains("\n  ; vandrel-background 000000\n")) << text.constData();

    Command(Ids::ID_EDIT_RESET_FERN);
    EXPECT_EQ(owner.Look(), FernLook{});
    EXPECT_TRUE(frame->isWindowModified());
    Open(answer);
    EXPECT_EQ(owner.Look(), look);
    EXPECT_FALSE(frame->isWindowModified());
}

TEST_F(DocumentTest, TheModifiedMarkAndTheEditMenuFollowTheUndoHistory) {
    answer = dir.filePath("marque.ifs");
    Command(Ids::ID_FILE_SAVE_AS);
    const FernFigure saved = CaptureFern();
    QAction* undo = frame->Action(Ids::ID_EDIT_UNDO);
    QAction* redo = frame->Action(Ids::ID_EDIT_REDO);
    EXPECT_FALSE(frame->isWindowModified());
    EXPECT_FALSE(undo->isEnabled());

    AppObjects().Owner().Change(
        {StepKind::ParametersSlider, "le déplacement du curseur A4[0][0]", {}, Redraw::Over, false},
        [] { FernModel::A4.m[0][0] += 0.01; });
    EXPECT_TRUE(frame->isWindowModified());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("&Annuler le déplacement du curseur A4[0][0]\tCtrl+Z"));

    // Back to what was saved: unmodified again; forward: modified again.
    Command(Ids::ID_EDIT_UNDO);
    EXPECT_FALSE(frame->isWindowModified());
    EXPECT_TRUE(SameMaps(CaptureFern(), saved));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("&Annuler\tCtrl+Z"));
    EXPECT_EQ(redo->text(), QStringLiteral("&Rétablir le déplacement du curseur A4[0][0]\tCtrl+Y"));
    Command(Ids::ID_EDIT_REDO);
    EXPECT_TRUE(frame->isWindowModified());
    EXPECT_FALSE(redo->isEnabled());

    // The start fern again is the saved fern here, and one more step to undo.
    Command(Ids::ID_EDIT_RESET_FERN);
    EXPECT_FALSE(frame->isWindowModified());
    EXPECT_EQ(undo->text(), QStringLiteral("&Annuler la réinitialisation de la fougère\tCtrl+Z"));
    Command(Ids::ID_EDIT_UNDO);
    EXPECT_TRUE(frame->isWindowModified());
}

TEST_F(DocumentTest, CopyPutsTheFigureOnTheClipboardAndPasteTakesItBackAsOneStep) {
    FernFigure changed = CaptureFern();
    changed.maps.insert(changed.maps.begin() + 3, AffineMap{0.3, 0, 0, 0.3, 0.5, 0.5});
    changed.bounds = {0.01, 0.08, 0.15, 0.3, 1.0};
    AppObjects().Owner().ChangeFigure(
        {StepKind::TableEdit, "la modification", {}, Redraw::Erase, false}, changed);
    Command(Ids::ID_EDIT_COPY);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->text().startsWith(QStringLiteral("Sans_titre {")))
        << data->text().toStdString();
    EXPECT_TRUE(data->hasImage());

    Command(Ids::ID_EDIT_RESET_FERN);
    Command(Ids::ID_EDIT_PASTE);
    EXPECT_TRUE(SameMaps(CaptureFern(), changed));
    EXPECT_EQ(AppObjects().Owner().UndoName(), "le collage");
    EXPECT_TRUE(messages.empty());

    // Text that is no figure: the reason names the line, and nothing changes.
    for (const char* text : {"tapis {\n 1 2 3\n}\n", "une liste de courses"}) {
        SCOPED_TRACE(text);
        messages.clear();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
        Command(Ids::ID_EDIT_PASTE);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Impossible de coller la figure :")));
        EXPECT_TRUE(SameMaps(CaptureFern(), changed));
        EXPECT_EQ(AppObjects().Owner().UndoName(), "le collage");
    }
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Presse-papiers")));
}

// A pasted figure without a view is framed in the view, as a file opened is; one with a view
// set in a window shows that region; a text far larger than any figure is refused unread.
TEST_F(DocumentTest, PasteFramesAFigureAndRefusesAHugeTextAtOnce) {
    FernOwner& owner = AppObjects().Owner();
    owner.SetScale(400);  // far from any framing
    const QSize size = frame->View()->size();
    QGuiApplication::clipboard()->setText(QStringLiteral(
        "triangle {\n 0.5 0 0 0.5 0 0 1\n 0.5 0 0 0.5 0.5 0 1\n 0.5 0 0 0.5 0.25 0.5 1\n}\n"));
    Command(Ids::ID_EDIT_PASTE);
    ASSERT_TRUE(messages.empty()) << messages[0].toStdString();
    EXPECT_EQ(owner.UndoName(), "le collage");
    const FernView framed =
        FitView(*FigureBox(CaptureFern()), size.width(), size.height(), FRAME_MARGIN, 50.0);
    EXPECT_EQ(CaptureFern().view, framed);

    QGuiApplication::clipboard()->setText(QStringLiteral(
        "triangle {\n 0.5 0 0 0.5 0 0 1\n 0.5 0 0 0.5 0.5 0 1\n 0.5 0 0 0.5 0.25 0.5 1\n"
        " ; vandrel-view 300 10 -20\n ; vandrel-window 3000 2000\n}\n"));
    Command(Ids::ID_EDIT_PASTE);
    EXPECT_EQ(CaptureFern().view, ViewInPicture(FernView{300, 10, -20}, FernWindow{3000, 2000},
                                                size.width(), size.height()));

    // Ten megabytes: a figure followed by filler, which the reader would go through whole.
    const FernFigure before = CaptureFern();
    QString huge = QStringLiteral("f {\n 0.5 0 0 0.5 0 0 1\n}\n");
    huge += QString(10 << 20, QLatin1Char(' '));
    QGuiApplication::clipboard()->setText(huge);
    Command(Ids::ID_EDIT_PASTE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Impossible de coller la figure :")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("un texte de 10,0 Mo")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Copiez seulement le texte de la figure")));
    EXPECT_TRUE(SameMaps(CaptureFern(), before));
    EXPECT_EQ(CaptureFern().view, before.view);
    // The placed view follows the frame's size no more, and the clipboard is emptied, for the
    // tests that come after.
    owner.SetScale(50);
    QGuiApplication::clipboard()->clear();
}

// Réinitialiser la fougère: the start fern at the start view, whatever the zoom, as one step.
TEST_F(DocumentTest, ResetGivesTheStartFernAtTheStartView) {
    FernOwner& owner = AppObjects().Owner();
    const FernFigure start = CaptureFern();
    owner.SetView(321, {40, -60});
    owner.Change({StepKind::ParametersSlider, "le déplacement", {}, Redraw::Erase, false},
                 [] { FernModel::A4.m[0][1] = 0.1; });
    Command(Ids::ID_EDIT_RESET_FERN);
    EXPECT_TRUE(SameMaps(CaptureFern(), start));
    EXPECT_EQ(CaptureFern().view, FernOwner::START_VIEW);
    Command(Ids::ID_EDIT_UNDO);
    EXPECT_EQ(CaptureFern().view, (FernView{321, 40, -60}));
    EXPECT_EQ(owner.UndoName(), "le déplacement");
}

TEST_F(DocumentTest, ModifiedDocumentAsksBeforeItGoes) {
    struct Case {
        const char* name;
        SaveAnswer reply;
        bool goes;   // the document is replaced
        bool saved;  // the file holds the changed fern
    };
    const Case cases[] = {
        {"Oui", SaveAnswer::Yes, true, true},
        {"Non", SaveAnswer::No, true, false},
        {"Annuler", SaveAnswer::Cancel, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer = dir.filePath(QStringLiteral("asked_%1.ifs").arg(c.name));
        Command(Ids::ID_FILE_SAVE_AS);
        const QString path = answer;
        const FernFigure before = CaptureFern();
        // A slider's change, through the fern's owner: the window's modified mark follows.
        AppObjects().Owner().Change(
            {StepKind::ParametersSlider, "le déplacement", {}, Redraw::Over, false},
            [] { FernModel::A4.m[0][1] += 0.01; });
        EXPECT_TRUE(frame->isWindowModified());
        const FernFigure changed = CaptureFern();

        questions.clear();
        reply = c.reply;
        Command(Ids::ID_FILE_NEW);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0],
                  QStringLiteral("Enregistrer les modifications de asked_%1.ifs ?").arg(c.name));
        EXPECT_EQ(app->Document()->PathName().isEmpty(), c.goes);
        EXPECT_EQ(frame->isWindowModified(), !c.goes);
        EXPECT_TRUE(SameMaps(CaptureFern(), changed));  // New keeps the picture
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const IfsReadResult read = ReadIfs(file.readAll().toStdString());
        EXPECT_TRUE(SameMaps(read.figure, c.saved ? changed : before));
    }

    // Closing the window asks the same; Annuler keeps it open, Non lets it close.
    FernModel::A4.m[0][1] = 0.04;
    GenerateFern();
    questions.clear();
    reply = SaveAnswer::Cancel;
    frame->close();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(frame->isVisible());
    reply = SaveAnswer::No;
    frame->close();
    EXPECT_FALSE(frame->isVisible());

    // Oui on an untitled document asks for a name; cancelling that keeps everything.
    Restart();
    FernModel::A4.m[0][1] = 0.05;
    questions.clear();
    reply = SaveAnswer::Yes;
    answer.clear();
    frame->close();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(app->Document()->IsModified());
    FernModel::A4.m[0][1] = 0.04;
}

TEST_F(DocumentTest, SaveNeverOverwritesAFileOfAnotherKind) {
    const QByteArray notes = "; des notes\nrien à voir avec une fougère\n";
    const QString foreign = MakeFile("notes.txt", notes);
    const FernFigure before = CaptureFern();
    Open(foreign);
    EXPECT_TRUE(app->Document()->IsForeignFile());
    // The user who picked the wrong file is told that it holds no figure; the fern stays.
    EXPECT_TRUE(frame->Panes().MessageText().contains(
        QStringLiteral("notes.txt ne contient aucune figure : la figure affichée n'a pas changé")))
        << frame->Panes().MessageText().toStdString();
    EXPECT_EQ(CaptureFern().maps, before.maps);
    answer = dir.filePath("notes.ifs");
    QString suggested;
    Dialogs().fileName = [&](bool, const QString& offered) {
        suggested = offered;
        return answer;
    };
    Command(Ids::ID_FILE_SAVE);
    EXPECT_EQ(suggested, dir.filePath("notes.ifs"));
    QFile kept(foreign);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), notes);
    EXPECT_EQ(app->Document()->PathName(), answer);
    QFile written(answer);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadIfs(written.readAll().toStdString()).kind, IfsReadResult::Kind::Figure);

    // A document saved when documents held nothing is an empty file: saved into at once.
    const QString empty = MakeFile("old.vdr", QByteArray());
    Open(empty);
    suggested = QStringLiteral("not asked");
    Command(Ids::ID_FILE_SAVE);
    EXPECT_EQ(suggested, QStringLiteral("not asked"));
    EXPECT_GT(QFileInfo(empty).size(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DocumentTest, FaultyFernFilesAreReportedAndChangeNothing) {
    const QString current = dir.filePath("current.ifs");
    answer = current;
    Command(Ids::ID_FILE_SAVE_AS);
    const FernFigure before = CaptureFern();
    const std::vector<PixelPoint> table(FernModel::PointTable, FernModel::PointTable + POINT_COUNT);
    int n = 0;
    for (const FaultyIfs& c : FAULTY_IFS) {
        SCOPED_TRACE(c.name);
        messages.clear();
        Open(MakeFile(QStringLiteral("faulty%1.ifs").arg(++n), c.text));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains(QStringLiteral("ligne %1 : ").arg(c.line)))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.says)));
        EXPECT_EQ(app->Document()->PathName(), current);
        EXPECT_TRUE(SameMaps(CaptureFern(), before));
        EXPECT_EQ(
            std::vector<PixelPoint>(FernModel::PointTable, FernModel::PointTable + POINT_COUNT),
            table);
    }
}

TEST_F(DocumentTest, DroppedFileOpensAsWithOpen) {
    const QString path = dir.filePath("dropped.ifs");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("tri {\n .5 0 0 .5 0 0 1\n .5 0 0 .5 1 0 1\n .5 0 0 .5 .5 .8 1\n}\n");
    file.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(app->Document()->PathName(), path);
    EXPECT_EQ(FernModel::B4.m[0][0], 0.5);  // the last of equal p's is the main map
    EXPECT_EQ(FernModel::B4.m[1][0], 0.8);
    // The file has no view: it opened framed. Later tests start from the start view.
    FernModel::scale = 50.0;
    FernModel::panOffset = {};
    InitFern();
}

TEST_F(DocumentTest, ExportWritesWhatTheViewShowsOrALargerFern) {
    frame->View()->repaint();
    const QImage shown = frame->View()->Canvas();
    const std::uint32_t seed = FernModel::fernRandom.state;
    const std::vector<PixelPoint> table(FernModel::PointTable, FernModel::PointTable + POINT_COUNT);
    struct Case {
        QString name;
        int factor;
        QString written;
        const char* format;
    };
    const Case cases[] = {
        {"vue.png", 1, "vue.png", "png"},
        {"vue", 1, "vue.png", "png"},
        {"vue.bmp", 1, "vue.bmp", "bmp"},
        {"grande.png", 2, "grande.png", "png"},
        {"tres-grande.jpg", 4, "tres-grande.jpg", "jpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Exports().choice = [&](const QString&) {
            return ExportChoice{dir.filePath(c.name), c.factor};
        };
        Command(Ids::ID_FILE_EXPORT_IMAGE);
        EXPECT_TRUE(messages.empty());
        QImage image;
        ASSERT_TRUE(image.load(dir.filePath(c.written), c.format));
        EXPECT_EQ(image.size(), shown.size() * c.factor);
        if (c.factor == 1 && QByteArray(c.format) != "jpeg") {
            EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), shown);
        }
        // The window's fern, its generator and its table are as they were.
        EXPECT_EQ(FernModel::fernRandom.state, seed);
        EXPECT_EQ(
            std::vector<PixelPoint>(FernModel::PointTable, FernModel::PointTable + POINT_COUNT),
            table);
    }
    // A larger fern is the same fern: the view's picture scaled up covers the same places.
    QImage large;
    ASSERT_TRUE(large.load(dir.filePath("grande.png")));
    int green = 0;
    int matched = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != 0xFFFFFFFF) {
                ++green;
                bool near = false;
                for (int dy = 0; dy < 2 && !near; ++dy) {
                    for (int dx = 0; dx < 2 && !near; ++dx) {
                        near = large.pixel(2 * x + dx, 2 * y + dy) != 0xFFFFFFFF;
                    }
                }
                matched += near ? 1 : 0;
            }
        }
    }
    EXPECT_GT(green, 1000);
    EXPECT_GT(matched, green * 9 / 10);

    // An extension of another kind is refused and nothing is written.
    Exports().choice = [&](const QString&) { return ExportChoice{dir.filePath("vue.gif"), 1}; };
    Command(Ids::ID_FILE_EXPORT_IMAGE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral(".png, .jpg ou .bmp")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("vue.gif")));
    // OpenEXR holds density pictures only: points are refused with what to choose instead.
    Exports().choice = [&](const QString&) { return ExportChoice{dir.filePath("vue.exr"), 1}; };
    Command(Ids::ID_FILE_EXPORT_IMAGE);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].contains(QStringLiteral("ne s'exporte qu'en rendu Densité")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("vue.exr")));
    Exports().choice = {};
}

// Files of the folder, sorted.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST_F(DocumentTest, ADensityExportRunsInTheBackgroundAndWritesThePictureWhole) {
    const QString path = dir.filePath("densite.png");
    Exports().choice = [&](const QString&) {
        return ExportChoice{path, 1, ExportRendering::Density, QSize(96, 64), 300.0};
    };
    // The figure and look as they are when asked for; a change while it runs does not reach it.
    const QSize viewSize = frame->View()->Canvas().size();
    FernFigure region = CaptureFern();
    region.view = RegionView(viewSize, QSize(96, 64));
    const DensityPictureRequest asked =
        DensityPictureFor(region, AppObjects().Owner().Look(), QSize(96, 64), 1, 300.0);
    Command(Ids::ID_FILE_EXPORT_IMAGE);
    ASSERT_NE(frame->Export().Running(), nullptr);
    EXPECT_TRUE(frame->Export().ProgressBar()->isVisible());
    EXPECT_TRUE(frame->Export().CancelButton()->isVisible());
    FernModel::A4.m[0][0] += 0.25;

    // One export at a time.
    Command(Ids::ID_FILE_EXPORT_IMAGE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("déjà en cours d'export")));

    ASSERT_TRUE(QTest::qWaitFor([this] { return frame->Export().Running() == nullptr; }, 60000));
    FernModel::A4.m[0][0] -= 0.25;
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(frame->Export().ProgressBar()->isVisible());
    EXPECT_FALSE(frame->Export().CancelButton()->isVisible());
    EXPECT_TRUE(frame->Panes().MessageText().contains(QStringLiteral("Image exportée")));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), DrawDensityPicture(asked, "PNG").bytes);
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"densite.png"});

    // In 16 bits, and in OpenEXR at the depth chosen or, for one it is not written in, its
    // default (half floats).
    struct Deep {
        const char* name;
        int depth;
        PictureEncoding encoding;
    };
    const Deep deep[] = {{"densite16.png", 16, {"PNG", 16}},
                         {"densite.exr", 32, {"EXR", 32}},
                         {"demi.exr", 8, {"EXR", 16}}};
    for (const Deep& d : deep) {
        SCOPED_TRACE(d.name);
        Exports().choice = [&](const QString&) {
            return ExportChoice{dir.filePath(d.name), 1,     ExportRendering::Density,
                                QSize(96, 64),        300.0, d.depth};
        };
        Command(Ids::ID_FILE_EXPORT_IMAGE);
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return frame->Export().Running() == nullptr; }, 60000));
        QFile file(dir.filePath(d.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), DrawDensityPicture(asked, d.encoding).bytes);
    }
    EXPECT_EQ(messages.size(), 1u);

    // A size of its own as points: the view's region in that size.
    Exports().choice = [&](const QString&) {
        return ExportChoice{dir.filePath("points.png"), 1, ExportRendering::Points, QSize(90, 70)};
    };
    Command(Ids::ID_FILE_EXPORT_IMAGE);
    QImage points;
    ASSERT_TRUE(points.load(dir.filePath("points.png")));
    EXPECT_EQ(points.convertToFormat(QImage::Format_RGB32), RenderRegion(viewSize, QSize(90, 70)));
    Exports().choice = {};
}

// The box of the pixels that are not the background's.
QRect DrawnBox(const QImage& image, QRgb background) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFFu) != (background & 0xFFFFFFu)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// An export at a size of its own shows what the view shows, scaled to the picture: a figure
// framed in the view is framed, centred, in a wide picture and in a tall one, as points and as
// density.
TEST_F(DocumentTest, AnExportOfItsOwnSizeShowsTheViewsRegion) {
    FernOwner& owner = AppObjects().Owner();
    const QSize viewSize = frame->View()->Canvas().size();
    ASSERT_TRUE(owner.FitFigure());
    const QRect inView = DrawnBox(RenderStartPicture(viewSize), qRgb(255, 255, 255));
    ASSERT_FALSE(inView.isEmpty());
    // The handler goes with the test, however it ends.
    const struct HandlerReset {
        ~HandlerReset() { Exports().choice = {}; }
    } reset;
    for (const ExportRendering rendering : {ExportRendering::Points, ExportRendering::Density}) {
        for (const QSize size : {QSize(viewSize.width(), viewSize.height() / 2),
                                 QSize(viewSize.width() / 2, viewSize.height())}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                         (rendering == ExportRendering::Density ? " density" : " points"));
            const QString path = dir.filePath(QStringLiteral("region.png"));
            Exports().choice = [&](const QString&) {
                return ExportChoice{path, 1, rendering, size, 10.0};
            };
            Command(Ids::ID_FILE_EXPORT_IMAGE);
            ASSERT_TRUE(
                QTest::qWaitFor([this] { return frame->Export().Running() == nullptr; }, 60000));
            QImage picture;
            ASSERT_TRUE(picture.load(path));
            ASSERT_EQ(picture.size(), size);
            const QRect drawn = DrawnBox(picture, picture.pixel(0, 0));
            ASSERT_FALSE(drawn.isEmpty());
            // Centred on both sides, within a few pixels.
            EXPECT_NEAR(drawn.left(), size.width() - 1 - drawn.right(), 6);
            EXPECT_NEAR(drawn.top(), size.height() - 1 - drawn.bottom(), 6);
            // The figure scaled as the region is, by the smaller ratio of the sides.
            const double ratio = std::min(static_cast<double>(size.width()) / viewSize.width(),
                                          static_cast<double>(size.height()) / viewSize.height());
            EXPECT_NEAR(drawn.width(), inView.width() * ratio, 0.03 * inView.width() * ratio + 3);
            EXPECT_NEAR(drawn.height(), inView.height() * ratio,
                        0.03 * inView.height() * ratio + 3);
            QFile::remove(path);
        }
    }
}

// The export's own dialog, after the file: the rendering, a size of its own and the quality,
// which only density takes.
TEST_F(DocumentTest, TheExportDialogAsksForTheRenderingTheSizeAndTheQuality) {
    const QString path = dir.filePath("choisie.png");
    struct Case {
        int rendering, size, quality;  // the combo boxes' rows
        ExportRendering expected;
        int factor;
        QSize ownSize;
        double qualityChosen;
        bool qualityEnabled;
    };
    const Case cases[] = {
        {0, 1, 0, ExportRendering::Points, 2, {}, 300.0, false},
        {1, 2, 1, ExportRendering::Density, 4, {}, 1000.0, true},
        {1, 3, 2, ExportRendering::Density, 1, {321, 123}, 4000.0, true},
    };
    // Answers the file dialog with `path`, then the options with `options`.
    std::function<void()> answerDialogs;
    std::function<void(QDialog*)> options;
    answerDialogs = [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            files->selectFile(path);
            QTimer::singleShot(0, answerDialogs);
            dialog->accept();
            return;
        }
        options(dialog);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        bool qualityEnabled = false;
        bool depthEnabled = false;
        options = [&](QDialog* dialog) {
            const QList<QComboBox*> combos = dialog->findChildren<QComboBox*>();
            const QList<QSpinBox*> sides = dialog->findChildren<QSpinBox*>();
            ASSERT_EQ(combos.size(), 4);
            ASSERT_EQ(sides.size(), 2);
            combos[0]->setCurrentIndex(c.rendering);
            combos[1]->setCurrentIndex(c.size);
            combos[2]->setCurrentIndex(c.quality);
            sides[0]->setValue(321);
            sides[1]->setValue(123);
            qualityEnabled = combos[2]->isEnabled();
            depthEnabled = combos[3]->isEnabled();
            dialog->accept();
        };
        QTimer::singleShot(0, answerDialogs);
        const ExportChoice choice =
            AskExportChoice(frame, path, ExportRendering::Points, QSize(400, 300));
        EXPECT_EQ(choice.path, path);
        EXPECT_EQ(choice.rendering, c.expected);
        EXPECT_EQ(choice.factor, c.factor);
        EXPECT_EQ(choice.size, c.ownSize);
        EXPECT_EQ(choice.quality, c.qualityChosen);
        EXPECT_EQ(qualityEnabled, c.qualityEnabled);
        EXPECT_EQ(depthEnabled, c.qualityEnabled);
        if (c.expected == ExportRendering::Points) {
            EXPECT_EQ(choice.depth, 8);
        }
    }
    // Annuler in the options exports nothing.
    options = [](QDialog* dialog) { dialog->reject(); };
    QTimer::singleShot(0, answerDialogs);
    EXPECT_TRUE(AskExportChoice(frame, path).path.isEmpty());
}

// The options dialog offers the choices last made, kept in the settings, and takes any whole
// quality in its range; kept values that make no sense give the defaults.
TEST_F(DocumentTest, TheExportDialogKeepsItsChoicesAndTakesAnyQualityInRange) {
    QString path = dir.filePath("choisie.png");
    // Runs the options dialog, answered by `answer` once it is up.
    const auto ask = [&](const std::function<void(QDialog*)>& answer) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no options dialog";
                return;
            }
            answer(dialog);
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        return AskExportOptions(frame, path, ExportRendering::Points, QSize(400, 300));
    };
    const auto ok = [](QDialog* dialog) {
        return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    };
    // Density, a size of its own, a quality typed; out of range, OK is refused.
    bool refused = false;
    ExportChoice choice = ask([&](QDialog* dialog) {
        const QList<QComboBox*> combos = dialog->findChildren<QComboBox*>();
        const QList<QSpinBox*> sides = dialog->findChildren<QSpinBox*>();
        ASSERT_EQ(combos.size(), 4);
        ASSERT_EQ(sides.size(), 2);
        combos[0]->setCurrentIndex(1);
        combos[1]->setCurrentIndex(3);
        sides[0]->setValue(1234);
        sides[1]->setValue(567);
        combos[2]->setEditText(QStringLiteral("5"));
        refused = !ok(dialog)->isEnabled();
        combos[2]->setEditText(QStringLiteral("100001"));
        refused = refused && !ok(dialog)->isEnabled();
        combos[2]->setEditText(QStringLiteral("12345"));
        ASSERT_TRUE(ok(dialog)->isEnabled());
        combos[3]->setCurrentIndex(1);
        ok(dialog)->click();
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(choice.path, path);
    EXPECT_EQ(choice.rendering, ExportRendering::Density);
    EXPECT_EQ(choice.size, QSize(1234, 567));
    EXPECT_EQ(choice.quality, 12345.0);
    EXPECT_EQ(choice.depth, 16);

    // The next export, here or after a restart, offers them again; Annuler keeps nothing.
    const auto offered = [&] {
        QStringList shown;
        EXPECT_TRUE(ask([&](QDialog* dialog) {
                        const QList<QComboBox*> combos = dialog->findChildren<QComboBox*>();
                        const QList<QSpinBox*> sides = dialog->findChildren<QSpinBox*>();
                        ASSERT_EQ(combos.size(), 4);
                        ASSERT_EQ(sides.size(), 2);
                        shown = {
                            combos[0]->currentText(),           combos[1]->currentText(),
                            QString::number(sides[0]->value()), QString::number(sides[1]->value()),
                            combos[2]->currentText(),           combos[3]->currentText()};
                        combos[0]->setCurrentIndex(0);
                        dialog->reject();
                    }).path.isEmpty());
        return shown;
    };
    const QStringList kept = {QStringLiteral("Densité"), QStringLiteral("Autre taille"),
                              QStringLiteral("1234"),    QStringLiteral("567"),
                              QStringLiteral("12345"),   QStringLiteral("16 bits")};
    EXPECT_EQ(offered(), kept);
    EXPECT_EQ(offered(), kept);
    Restart();
    EXPECT_EQ(offered(), kept);

    // An OpenEXR file offers its own depths, kept apart from the PNG's.
    path = dir.filePath("choisie.exr");
    QStringList depths;
    choice = ask([&](QDialog* dialog) {
        const QList<QComboBox*> combos = dialog->findChildren<QComboBox*>();
        ASSERT_EQ(combos.size(), 4);
        for (int i = 0; i < combos[3]->count(); ++i) {
            depths << combos[3]->itemText(i);
        }
        depths << combos[3]->currentText();
        combos[3]->setCurrentIndex(1);
        ok(dialog)->click();
    });
    EXPECT_EQ(depths, (QStringList{QStringLiteral("16 bits (demi-flottants)"),
                                   QStringLiteral("32 bits (flottants)"),
                                   QStringLiteral("16 bits (demi-flottants)")}));
    EXPECT_EQ(choice.depth, 32);
    EXPECT_EQ(offered().constLast(), QStringLiteral("32 bits (flottants)"));
    path = dir.filePath("choisie.png");
    EXPECT_EQ(offered(), kept);

    // Kept values out of place: each gives its default.
    {
        QSettings settings;
        settings.setValue("Export/Rendering", "aquarelle");
        settings.setValue("Export/Size", "3");
        settings.setValue("Export/Width", "-5");
        settings.setValue("Export/Height", "1e9");
        settings.setValue("Export/Quality", "9");
        settings.setValue("Export/PngDepth", "32");
        settings.setValue("Export/ExrDepth", "8");
    }
    EXPECT_EQ(offered(),
              (QStringList{QStringLiteral("Points"), QStringLiteral("1× la vue (400 × 300)"),
                           QStringLiteral("400"), QStringLiteral("300"), QStringLiteral("300"),
                           QStringLiteral("8 bits")}));
    path = dir.filePath("choisie.exr");
    EXPECT_EQ(offered().constLast(), QStringLiteral("16 bits (demi-flottants)"));
}

TEST_F(DocumentTest, ACancelledDensityExportWritesNothing) {
    // A picture that takes minutes, over a file that must stay as it was.
    const QString path = MakeFile("ancienne.png", "l'image d'avant");
    Exports().choice = [&](const QString&) {
        return ExportChoice{path, 4, ExportRendering::Density, {}, 4000.0};
    };
    Command(Ids::ID_FILE_EXPORT_IMAGE);
    ASSERT_NE(frame->Export().Running(), nullptr);
    // The window goes on answering while the export runs.
    QElapsedTimer answered;
    answered.start();
    frame->View()->repaint();
    QApplication::processEvents();
    EXPECT_LT(answered.elapsed(), 2000);
    EXPECT_TRUE(QTest::qWaitFor([this] { return frame->Export().Running()->Progress() > 0.0; }));
    QTest::mouseClick(frame->Export().CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return frame->Export().Running() == nullptr; }, 20000));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(
        frame->Panes().MessageText().contains(QStringLiteral("aucun fichier n'a été écrit")));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("l'image d'avant"));
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"ancienne.png"});

    // An export dropped while it runs (the window closing) writes nothing either.
    {
        DensityExport dropped(
            DensityPictureFor(CaptureFern(), FernLook{}, QSize(800, 600), 4, 4000.0),
            dir.filePath("abandon.png"), PictureEncoding{"PNG", 8}, {});
    }
    QApplication::processEvents();
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"ancienne.png"});
    Exports().choice = {};
}

// While the box that says an export failed is up, the window repaints; the canvas then draws
// on pixels of its own, not on the picture handed to the export, which goes when the export
// returns.
// A controller and the wheel pushed past the largest double: the figure and the view keep
// their last finite values, the status bar says why, and what is saved opens again exactly.
TEST_F(DocumentTest, NumbersPushedPastTheLargestDoubleStayFiniteAndOpenAgain) {
    FernModel::A4.m[0][0] = 1.5e308;
    MidiState::lastControllerValue = 0;
    for (int i = 0; i < 20; ++i) {
        AppObjects().Midi().HandleMidiMessage(0xB0, (i % 2 == 0 ? 127 : 0) << 16 | 0xB0);
    }
    EXPECT_TRUE(std::isfinite(FernModel::A4.m[0][0]));
    EXPECT_TRUE(frame->Panes().MessageText().contains(QStringLiteral("n'est pas appliqué")));

    FernModel::scale = 1e308;
    for (int i = 0; i < 8; ++i) {
        ViewHarness::Wheel(*frame->View(), 120);
    }
    EXPECT_EQ(FernModel::scale, 1e308 * 1.1 * 1.1 * 1.1 * 1.1 * 1.1 * 1.1);
    EXPECT_TRUE(frame->Panes().MessageText().contains(QStringLiteral("agrandie davantage")));
    const FernFigure pushed = CaptureFern();

    answer = dir.filePath("poussee.ifs");
    Command(Ids::ID_FILE_SAVE_AS);
    ASSERT_TRUE(messages.empty()) << messages[0].toStdString();
    FernModel::scale = 50.0;
    InitFern();
    Open(answer);
    ASSERT_TRUE(messages.empty()) << messages[0].toStdString();
    EXPECT_TRUE(SameMaps(CaptureFern(), pushed));
    EXPECT_EQ(CaptureFern().view, pushed.view);
    FernModel::scale = 50.0;
    InitFern();
}

TEST_F(DocumentTest, AFailedExportLeavesTheCanvasDrawingOnItsOwnPixels) {
    const auto greenPixels = [this] {
        const QImage& canvas = frame->View()->Canvas();
        int count = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                count += canvas.pixel(x, y) != 0xFFFFFFFF ? 1 : 0;
            }
        }
        return count;
    };
    const auto redraw = [this] {
        frame->View()->InvalidateRect(true);
        frame->View()->DrawFrame();
    };
    redraw();
    Exports().choice = [&](const QString&) { return ExportChoice{dir.filePath("vue.gif"), 1}; };
    int shownWhileTheBoxWasUp = 0;
    Dialogs().message = [&](QWidget*, const QString& text) {
        messages.push_back(text);
        redraw();
        shownWhileTheBoxWasUp = greenPixels();
    };
    Command(Ids::ID_FILE_EXPORT_IMAGE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_GT(shownWhileTheBoxWasUp, 1000);
    redraw();
    EXPECT_GT(greenPixels(), 1000);
    Exports().choice = {};
}

// The green pixels of the view's canvas lie inside its margins, centred, and reach the margin on
// the limiting side. Each point is a stroke two pixels long down and to the right, so the right
// and bottom edges have a pixel more.
void ExpectFramed(const QImage& canvas) {
    int left = INT_MAX;
    int right = INT_MIN;
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (const QPoint& p : ViewHarness::GreenPixels(canvas)) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    ASSERT_LE(left, right) << "no fern on the canvas";
    const int w = canvas.width();
    const int h = canvas.height();
    const double marginX = 0.05 * w;
    const double marginY = 0.05 * h;
    const int rightMargin = w - 1 - right;
    const int bottomMargin = h - 1 - bottom;
    EXPECT_GE(left, marginX - 1);
    EXPECT_GE(rightMargin, marginX - 2);
    EXPECT_GE(top, marginY - 1);
    EXPECT_GE(bottomMargin, marginY - 2);
    EXPECT_LE(std::abs(left - rightMargin), 2);
    EXPECT_LE(std::abs(top - bottomMargin), 2);
    EXPECT_TRUE(left <= marginX + 3 || top <= marginY + 3)
        << left << "," << top << " in " << w << "x" << h;
}

// The shipped fern carries no view: it opens framed in the view, the way Affichage › Ajuster à
// la fenêtre (Ctrl+0) frames any figure, and both follow the window's size until the view
// changes. The start picture is not framed.
TEST_F(DocumentTest, AFileWithoutAViewOpensFramedAndCtrlZeroFramesAgain) {
    CVandrelView* view = frame->View();
    const auto redraw = [view] {
        view->InvalidateRect(true);
        view->DrawFrame();
    };
    EXPECT_EQ(FernModel::scale, 50.0);
    EXPECT_EQ(FernModel::panOffset, PixelPoint{});
    const QString fern = QDir(CVandrelApp::ExamplePlaces().value(0)).filePath("fougere.ifs");
    ASSERT_TRUE(QFileInfo::exists(fern));

    Open(fern);
    ASSERT_TRUE(messages.empty());
    EXPECT_NE(FernModel::scale, 50.0);
    redraw();
    ExpectFramed(view->Canvas());
    EXPECT_FALSE(app->Document()->IsModified());

    // Zoomed and moved away, then framed again by the menu's command, which is no undo step.
    QAction* fit = frame->Action(Ids::ID_VIEW_FIT);
    EXPECT_TRUE(fit->shortcuts().contains(QKeySequence("Ctrl+0")));
    ViewHarness::Wheel(*view, 120);
    ViewHarness::Wheel(*view, 120);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(view, QPoint(180, 40));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(180, 40));
    const std::string undoName = AppObjects().Owner().UndoName();
    fit->trigger();
    redraw();
    ExpectFramed(view->Canvas());
    EXPECT_EQ(AppObjects().Owner().UndoName(), undoName);

    // A smaller window: the framed figure follows it.
    const QSize before = view->size();
    frame->showNormal();
    frame->resize(520, 640);
    QApplication::processEvents();
    ASSERT_NE(view->size(), before);
    redraw();
    ExpectFramed(view->Canvas());
    FernModel::scale = 50.0;
    FernModel::panOffset = {};
    InitFern();
}

// The file named on the command line is opened before the window has its size: it is framed in
// the view once the window is shown.
TEST_F(DocumentTest, AFileWithoutAViewOnTheCommandLineOpensFramed) {
    app->ExitInstance();
    CCommandLineInfo info;
    info.shellCommand = CCommandLineInfo::Shell::FileOpen;
    info.fileName = QDir(CVandrelApp::ExamplePlaces().value(0)).filePath("fougere.ifs");
    ASSERT_TRUE(app->InitInstance(info));
    Answer();
    frame = app->MainFrame();
    QApplication::processEvents();
    CVandrelView* view = frame->View();
    view->InvalidateRect(true);
    view->DrawFrame();
    ExpectFramed(view->Canvas());
    EXPECT_FALSE(AppObjects().Owner().CanUndo());
    FernModel::scale = 50.0;
    FernModel::panOffset = {};
    InitFern();
}

TEST_F(DocumentTest, OpeningAnyFileKeepsThePicture) {
    FernModel::scale = 62.0;
    FernModel::panOffset = {12, -7};
    FernModel::A4.m[0][1] = 0.05;
    const QString path = MakeFile("notes.txt", QByteArray(5000, 'x'));
    const std::vector<PixelPoint> table(FernModel::PointTable, FernModel::PointTable + POINT_COUNT);

    Open(path);

    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("notes.txt[*] - vandrel"));
    EXPECT_EQ(QFileInfo(path).size(), 5000);  // nothing read, nothing written
    EXPECT_EQ(FernModel::scale, 62.0);
    EXPECT_EQ(FernModel::panOffset, (PixelPoint{12, -7}));
    EXPECT_EQ(FernModel::A4.m[0][1], 0.05);
    EXPECT_EQ(std::vector<PixelPoint>(FernModel::PointTable, FernModel::PointTable + POINT_COUNT),
              table);

    Command(Ids::ID_FILE_NEW);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sans titre[*] - vandrel"));
    EXPECT_EQ(FernModel::scale, 62.0);
    FernModel::scale = 50.0;
    FernModel::panOffset = {};
    FernModel::A4.m[0][1] = 0.04;
}

TEST_F(DocumentTest, RecentListKeepsTheFourMostRecentFirst) {
    EXPECT_FALSE(frame->Action(Ids::ID_FILE_MRU_FILE1)->isEnabled());
    EXPECT_EQ(frame->Action(Ids::ID_FILE_MRU_FILE1)->text(), QStringLiteral("Fichier récent"));
    QStringList paths;
    for (int i = 1; i <= 5; ++i) {
        paths.append(MakeFile(QStringLiteral("f%1").arg(i)));
        Open(paths.last());
    }
    EXPECT_EQ(Recent(), (QStringList{paths[4], paths[3], paths[2], paths[1]}));
    Open(paths[2]);
    EXPECT_EQ(Recent(), (QStringList{paths[2], paths[4], paths[3], paths[1]}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(frame->Action(Ids::ID_FILE_MRU_FILE1 + i)->isVisible());
    }

    // Choosing an entry opens its file.
    Command(Ids::ID_FILE_MRU_FILE1 + 3);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("f2[*] - vandrel"));
    EXPECT_EQ(Recent().first(), paths[1]);
}

TEST_F(DocumentTest, RecentListSurvivesARestartAndDropsAVanishedFile) {
    const QString kept = MakeFile("kept");
    const QString gone = MakeFile("gone");
    Open(kept);
    Open(gone);
    Restart();
    ASSERT_EQ(Recent(), (QStringList{gone, kept}));
    EXPECT_EQ(frame->Action(Ids::ID_FILE_MRU_FILE1 + 1)->text(), QStringLiteral("&2 ") + kept);

    QFile::remove(gone);
    Command(Ids::ID_FILE_MRU_FILE1);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(Recent(), QStringList{kept});
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sans titre[*] - vandrel"));
    EXPECT_FALSE(frame->Action(Ids::ID_FILE_MRU_FILE1 + 1)->isVisible());
}

TEST_F(DocumentTest, RecentListIsWrittenAtEachChange) {
    const QString kept = MakeFile("kept");
    const QString gone = MakeFile("gone");
    Open(kept);
    Open(gone);
    RecentFileList stored(CVandrelApp::MAX_RECENT_FILES);
    stored.ReadList();
    EXPECT_EQ(stored.Files(), (QStringList{gone, kept}));

    QFile::remove(gone);
    Command(Ids::ID_FILE_MRU_FILE1);
    stored.ReadList();
    EXPECT_EQ(stored.Files(), QStringList{kept});
}

// The recent-file list of another instance of the program, in a process of its own: it keeps
// its own copy of the settings in memory, as a second vandrel does.
class OtherInstance {
public:
    OtherInstance() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(RECENT_LIST_INSTANCE),
                       {QCoreApplication::organizationName(), QCoreApplication::applicationName(),
                        QString::number(CVandrelApp::MAX_RECENT_FILES)});
        files = Answer();
    }
    // It ends at the end of its input, and well: a sanitizer's report fails the test.
    ~OtherInstance() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(20000)) {
            ADD_FAILURE() << "the other instance did not end";
            process_.kill();
            process_.waitForFinished();
        }
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process_.exitCode(), 0);
    }
    OtherInstance(const OtherInstance&) = delete;
    OtherInstance& operator=(const OtherInstance&) = delete;

    void Add(const QString& path) { Send("add " + EncodeFileName(path)); }
    void Remove(int index) { Send("remove " + QByteArray::number(index)); }

    QStringList files;  // the list it holds

private:
    void Send(const QByteArray& command) {
        process_.write(command + '\n');
        files = Answer();
    }

    QStringList Answer() {
        QStringList answer;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().chopped(1);
                if (line == "end") {
                    return answer;
                }
                answer.append(DecodeFileName(line));
            }
            if (!process_.waitForReadyRead(100) && process_.state() == QProcess::NotRunning) {
                break;
            }
        }
        ADD_FAILURE() << "the other instance did not answer";
        return answer;
    }

    QProcess process_;
};

// Two instances at once each change the list as it is stored at that moment, so neither
// drops the other's entries, and each shows the merged list; the end of an instance does
// not write its own list back over the other's.
TEST_F(DocumentTest, TwoInstancesKeepEachOthersRecentFiles) {
#ifdef __SANITIZE_THREAD__
    // The window's paint leaves Qt's pooled image threads alive, and a process with threads
    // cannot start another under ThreadSanitizer; the other builds run it.
    GTEST_SKIP() << "starts a process after a window was shown (ThreadSanitizer)";
#endif
    OtherInstance other;
    EXPECT_TRUE(other.files.isEmpty());
    const QString b = MakeFile("b.ifs");
    const QString c = dir.filePath("c.ifs");
    const QString d = MakeFile("d.ifs");
    const QString odd = DecodeFileName(QFile::encodeName(dir.path()) + "/caf\xe9.ifs");

    Open(b);
    other.Add(c);
    EXPECT_EQ(other.files, (QStringList{c, b}));
    Open(d);
    EXPECT_EQ(Recent(), (QStringList{d, c, b}));
    EXPECT_EQ(frame->Action(Ids::ID_FILE_MRU_FILE1 + 1)->text(), QStringLiteral("&2 ") + c);

    // The other drops b (a file that no longer opens there), which this one has not seen.
    other.Remove(1);
    EXPECT_EQ(other.files, (QStringList{d, c}));
    other.Add(odd);
    Restart();
    EXPECT_EQ(Recent(), (QStringList{odd, d, c}));

    // At most four, the newest first, whichever instance added them.
    Open(b);
    other.Add(c);
    Open(d);
    EXPECT_EQ(Recent(), (QStringList{d, c, b, odd}));
    other.Add(dir.filePath("e.ifs"));
    EXPECT_EQ(other.files, (QStringList{dir.filePath("e.ifs"), d, c, b}));
}

// Names that are not valid UTF-8 are opened, remembered and reopened under their own bytes;
// paths are stored absolute however long, and one past the system's limit is dropped on
// reading.
TEST_F(DocumentTest, RecentEntriesKeepTheirBytesAndPathsPastTheLimitAreDropped) {
    const QByteArray oddBytes = QFile::encodeName(dir.path()) + "/caf\xe9";
    const int fd = ::open(oddBytes.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString odd = DecodeFileName(oddBytes);
    Open(odd);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(app->Document()->PathName(), odd);

    const QString tooLong = QStringLiteral("/") + QString(PATH_MAX, QLatin1Char('a'));
    QSettings().setValue(QStringLiteral("Recent File List/File2"), tooLong);
    Restart();
    EXPECT_EQ(Recent(), QStringList{odd});
    Command(Ids::ID_FILE_MRU_FILE1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(app->Document()->PathName(), odd);

    RecentFileList list(CVandrelApp::MAX_RECENT_FILES);
    const QString deep = QStringLiteral("d/").repeated(2100) + QStringLiteral("f");
    list.Add(deep);
    EXPECT_TRUE(list.Files().first().startsWith(QLatin1Char('/')));
    EXPECT_TRUE(list.Files().first().endsWith(deep));
}

// A settings file that is a named pipe would hold the program on its first read or write.
TEST_F(DocumentTest, ASettingsFileThatIsNotRegularIsIgnoredAndLeftAlone) {
    const QString conf = QSettings().fileName();
    QFile::remove(conf);
    QDir().mkpath(QFileInfo(conf).path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(conf).constData(), 0600), 0);
    QTemporaryFile errors;
    ASSERT_TRUE(errors.open());
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(errors.handle(), STDERR_FILENO);
    Restart();
    Open(MakeFile("fern"));
    Restart();
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    EXPECT_TRUE(Recent().isEmpty());
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_TRUE(QFileInfo(conf).exists() && !QFileInfo(conf).isFile());
    QFile written(errors.fileName());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray said = written.readAll();
    // One line, however often the settings were asked for.
    EXPECT_EQ(said.count("vandrel : réglages ignorés"), 1) << said.toStdString();
    QFile::remove(conf);
}

// Settings that cannot be written: the program starts and works on, and its status bar says
// at once that the settings will not be kept, and why.
TEST_F(DocumentTest, SettingsThatCannotBeKeptAreSaidAtStart) {
    const QString conf = QSettings().fileName();
    const QString folder = QFileInfo(conf).path();
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        bool needsUser;  // permissions do not hold back root
        std::function<void()> spoil;
        std::function<void()> mend;
        const char* says;
    };
    const Case cases[] = {
        {"the folder is a file", false,
         [&] {
             QDir(folder).removeRecursively();
             QFile file(folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         [&] { QFile::remove(folder); }, "ne peut pas être créé"},
        {"the file is read-only", true,
         [&] {
             QDir().mkpath(folder);
             QSettings().setValue(QStringLiteral("x"), 1);
             QSettings().sync();
             QFile::setPermissions(conf, QFile::ReadOwner);
         },
         [&] { QFile::setPermissions(conf, QFile::ReadOwner | QFile::WriteOwner); },
         "protégé en écriture"},
        {"the folder takes no new file", true,
         [&] {
             QDir().mkpath(folder);
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
         },
         [&] {
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         },
         "autorisation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUser && root) {
            continue;
        }
        c.spoil();
        Restart();
        c.mend();
        EXPECT_TRUE(frame->Panes().MessageText().startsWith(
            QStringLiteral("Les réglages ne seront pas gardés")))
            << frame->Panes().MessageText().toStdString();
        EXPECT_TRUE(frame->Panes().MessageText().contains(QString::fromUtf8(c.says)))
            << frame->Panes().MessageText().toStdString();
        EXPECT_NE(frame->View(), nullptr);
    }
    Restart();
    EXPECT_FALSE(frame->Panes().MessageText().contains(QStringLiteral("réglages")));
    EXPECT_TRUE(QDir(folder)
                    .entryList({QStringLiteral(".vandrel-probe*")}, QDir::Hidden | QDir::Files)
                    .isEmpty());
}

TEST_F(DocumentTest, TheWindowStartsMaximisedThenAsItWasLeft) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize least(std::min(800, available.width()), std::min(600, available.height()));
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->normalGeometry().size(), least);

    frame->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(frame->size(), least);
    Restart();
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_EQ(frame->size(), least);

    frame->showMaximized();
    Restart();
    EXPECT_TRUE(frame->isMaximized());
}

TEST(WindowPlacementTest, NormalGeometryIsUsableAndOnTheScreen) {
    struct Case {
        QRect saved;
        QRect available;
        QRect usable;
    };
    const QRect screen(0, 0, 1280, 1024);
    const Case cases[] = {
        {{}, screen, {240, 212, 800, 600}},                      // first run: centred
        {{10, 20, 237, 100}, screen, {10, 20, 800, 600}},        // too small
        {{100, 50, 1000, 700}, screen, {100, 50, 1000, 700}},    // kept as it was
        {{5000, 5000, 900, 700}, screen, {190, 162, 900, 700}},  // off the screen
        {{0, 0, 3000, 3000}, screen, screen},                    // larger than the screen
        {{}, {0, 0, 640, 480}, {0, 0, 640, 480}},                // a small screen
        {{}, {1280, 0, 1920, 1080}, {1840, 240, 800, 600}},      // a second screen
        {{1300, 10, 900, 700}, {1280, 0, 1920, 1080}, {1300, 10, 900, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saved.x() << "," << c.saved.y() << " "
                                        << c.saved.width() << "x" << c.saved.height());
        EXPECT_EQ(UsableNormalGeometry(c.saved, c.available), c.usable);
    }
}

TEST(TerminationSignalsTest, EndTheEventLoopWithTheSignalsStatus) {
    QuitOnTerminationSignals();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        // A limit that goes with the loop it guards: left pending, it would end whatever event
        // loop a later test runs, a modal dialog's among them.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        limit.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), 128 + signal);
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::signal(signal, SIG_DFL);
    }
}

// Open, Save As and Export show their list in French, every column header whole.
TEST_F(DocumentTest, FileDialogsAreFrenchAndTheirColumnHeadersFit) {
    Dialogs().fileName = {};
    QDir(dir.path()).mkdir(QStringLiteral("fougères"));
    MakeFile(QStringLiteral("fern.vdr"));
    for (const int command : {Ids::ID_FILE_OPEN, Ids::ID_FILE_SAVE_AS, Ids::ID_FILE_EXPORT_IMAGE}) {
        SCOPED_TRACE(command);
        QStringList headers;
        QStringList cutHeaders;
        QString shownFolderType;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(dir.path());
            auto* list = dialog->findChild<QTreeView*>();
            ASSERT_NE(list, nullptr);
            // The folder is read in the background; folders come first.
            const auto folderType = [list] {
                return list->model()->index(0, 2, list->rootIndex()).data().toString();
            };
            EXPECT_TRUE(QTest::qWaitFor([&] { return !folderType().isEmpty(); }, 10000));
            QHeaderView* header = list->header();
            int total = 0;
            for (int i = 0; i < header->count(); ++i) {
                const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
                headers.append(text);
                if (header->sectionSize(i) < header->sectionSizeHint(i)) {
                    cutHeaders.append(text);
                }
                total += header->sectionSize(i);
            }
            if (total > list->viewport()->width()) {
                cutHeaders.append(QStringLiteral("(wider than the list)"));
            }
            shownFolderType = folderType();
            dialog->reject();
        });
        Command(command);
        EXPECT_TRUE(headers.contains(QStringLiteral("Nom"))) << headers.join(u',').toStdString();
        EXPECT_EQ(cutHeaders, QStringList{});
        EXPECT_EQ(shownFolderType, QStringLiteral("Dossier"));
        EXPECT_TRUE(messages.empty());
    }
}

// The printer's properties dialog is French too: its title, tabs and questions.
TEST_F(DocumentTest, ThePrinterPropertiesSpeakFrench) {
    const std::pair<const char*, const char*> texts[] = {
        {"QPrintPropertiesDialog", "Printer Properties"},
        {"QPrintPropertiesWidget", "Page"},
        {"QPrintPropertiesWidget", "Advanced"},
        {"QPrintPropertiesWidget", "Job Options"},
        {"QPrintPropertiesDialog", "Advanced Option Conflicts"},
        {"QPrintSettingsOutput", "Double Sided Printing"},
    };
    for (const auto& [context, english] : texts) {
        SCOPED_TRACE(english);
        const QString shown = QCoreApplication::translate(context, english);
        EXPECT_TRUE(shown != QString::fromLatin1(english) || QByteArray(english) == "Page")
            << shown.toStdString();
    }
    EXPECT_EQ(QCoreApplication::translate("QPrintPropertiesDialog", "Printer Properties"),
              QStringLiteral("Propriétés de l'imprimante"));
}

TEST(ShortenedPathTest, KeepsTheFileNameAndElidesTheMiddleOfTheFolder) {
    struct Case {
        const char* path;
        const char* shown;
    };
    const Case cases[] = {
        {"/home/lea/fern.vdr", "/home/lea/fern.vdr"},
        {"/home/lea/documents/projets/fougères/essais/2026/décembre/fern.vdr",
         "/home/lea/documents/…essais/2026/décembre/fern.vdr"},
        {"/srv/une-fougère-au-nom-bien-trop-long-pour-tenir-dans-un-menu-ordinaire.vdr",
         "/…/une-fougère-au-nom-bien-trop-long-pour-tenir-dans-un-menu-ordinaire.vdr"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortenedPath(QString::fromUtf8(c.path), 50), QString::fromUtf8(c.shown));
    }
}

TEST_F(DocumentTest, ALongRecentPathIsShortenedInTheMenuAndWholeInItsTooltip) {
    QString folder = dir.path();
    for (const char* name : {"un-dossier-de-travail", "des-fougères-par-dizaines", "essais-2026"}) {
        folder += QLatin1Char('/') + QString::fromUtf8(name);
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    const QString path = folder + QStringLiteral("/fern.vdr");
    QFile(path).open(QIODevice::WriteOnly);
    Open(path);
    QAction* entry = frame->Action(Ids::ID_FILE_MRU_FILE1);
    EXPECT_TRUE(entry->text().startsWith(QStringLiteral("&1 ")));
    EXPECT_TRUE(entry->text().endsWith(QStringLiteral("/fern.vdr")));
    EXPECT_LT(entry->text().size(), path.size());

    QMenu* menu = frame->menuBar()->actions().at(0)->menu();
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    const QPoint at = menu->actionGeometry(entry).center();
    QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
    QApplication::sendEvent(menu, &help);
    EXPECT_EQ(QToolTip::text(), path);
    menu->hide();
}

TEST_F(DocumentTest, FailuresAreReportedAndChangeNothing) {
    const QString current = MakeFile("current");
    Open(current);
    QDir(dir.path()).mkdir("folder");
    QDir(dir.path()).mkdir("folder.ifs");
    // Named pipes and devices would hold the window on an open that never returns.
    const QString pipe = dir.filePath("pipe.ifs");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString device = dir.filePath("null.ifs");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    const QString loop = dir.filePath("loop.ifs");
    ASSERT_TRUE(QFile::link(loop, loop));
    const QString locked = MakeFile("locked.ifs");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0444), 0);
    struct Case {
        int command;
        QString path;
    };
    const Case cases[] = {
        {Ids::ID_FILE_SAVE_AS, locked},
        {Ids::ID_FILE_SAVE_AS, loop},
        {Ids::ID_FILE_SAVE_AS, dir.filePath("folder.ifs")},
        {Ids::ID_FILE_SAVE_AS, dir.filePath("missing/fern")},
        {Ids::ID_FILE_SAVE_AS, pipe},
        {Ids::ID_FILE_SAVE_AS, device},
        {Ids::ID_FILE_OPEN, dir.filePath("folder")},
        {Ids::ID_FILE_OPEN, dir.filePath("absent")},
        {Ids::ID_FILE_OPEN, pipe},
        {Ids::ID_FILE_OPEN, "/dev/zero"},
        {Ids::ID_FILE_OPEN, "/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        messages.clear();
        answer = c.path;
        Command(c.command);
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(app->Document()->PathName(), current);
        EXPECT_EQ(frame->windowTitle(), QStringLiteral("current[*] - vandrel"));
        EXPECT_EQ(Recent(), QStringList{current});
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
    EXPECT_FALSE(QFileInfo(pipe).isFile());
    EXPECT_TRUE(QFileInfo(loop).isSymLink());
    QFile kept(locked);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "une fougère");
}

TEST_F(DocumentTest, SavingOverAProtectedFileSaysWhatToDo) {
    const QString current = dir.filePath("current.ifs");
    answer = current;
    Command(Ids::ID_FILE_SAVE_AS);
    ASSERT_TRUE(messages.empty());
    ASSERT_EQ(::chmod(QFile::encodeName(current).constData(), 0444), 0);
    Command(Ids::ID_FILE_SAVE);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages[0],
        QStringLiteral("Impossible d'enregistrer le document %1 :\n"
                       "le fichier est protégé en écriture (pour le remplacer, autorisez-en "
                       "l'écriture).\nAucun fichier n'a été modifié ; choisissez un autre nom "
                       "ou un autre dossier avec « Enregistrer sous ».")
            .arg(current));
    const QString other = dir.filePath("other.ifs");
    answer = other;
    Command(Ids::ID_FILE_SAVE_AS);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(app->Document()->PathName(), other);
    EXPECT_TRUE(QFileInfo(other).isFile());
}

TEST_F(DocumentTest, ARecentEntryThatBecameANamedPipeIsRefusedAndDropped) {
    const QString kept = MakeFile("kept");
    const QString swapped = MakeFile("swapped");
    Open(kept);
    Open(swapped);
    QFile::remove(swapped);
    ASSERT_EQ(::mkfifo(QFile::encodeName(swapped).constData(), 0600), 0);
    Command(Ids::ID_FILE_MRU_FILE1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("c'est un tube nommé")));
    EXPECT_EQ(Recent(), QStringList{kept});
}

TEST_F(DocumentTest, CancellingTheFileDialogChangesNothing) {
    answer.clear();
    Command(Ids::ID_FILE_SAVE_AS);
    Command(Ids::ID_FILE_OPEN);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sans titre[*] - vandrel"));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(Recent().isEmpty());
}

// The Qt warnings written while it is alive.
class WarningCapture {
public:
    WarningCapture() { previous_ = qInstallMessageHandler(&Collect); }
    ~WarningCapture() {
        qInstallMessageHandler(previous_);
        Texts().clear();
    }
    static QStringList& Texts() {
        static QStringList texts;
        return texts;
    }

private:
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& text) {
        Texts().append(text);
    }
    QtMessageHandler previous_ = nullptr;
};

TEST_F(DocumentTest, PrintSetupChoosesThePrinterForTheFollowingPrints) {
    // After a print to a PDF file, as after any other.
    QPrinter& printer = Printing::Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("avant.pdf"));
    WarningCapture warnings;
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        QString title;
        bool choosesPrinter = false;
        QString ok;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            choosesPrinter = dialog->printer() == &printer && dialog->findChild<QComboBox*>();
            if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
                ok = buttons->button(QDialogButtonBox::Ok)->text();
            }
            if (accept) {
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        Command(Ids::ID_FILE_PRINT_SETUP);
        EXPECT_EQ(title, QStringLiteral("Configuration de l'impression"));
        EXPECT_TRUE(choosesPrinter);
        EXPECT_EQ(ok, QStringLiteral("OK"));
    }
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    // Asking for page setup on a printer that is a PDF file warns on the console.
    EXPECT_EQ(WarningCapture::Texts().filter(QStringLiteral("Cannot be used")), QStringList{});
}

TEST_F(DocumentTest, PrintPreviewShowsTheFigure) {
    // At 100 dpi the preview's page is drawn at the view's size, quickly.
    QPrinter& printer = Printing::Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(100);
    int pages = -1;
    int fernPixels = -1;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        if (preview == nullptr) {
            dialog->reject();
            FAIL() << "no print preview";
        }
        QApplication::processEvents();
        pages = preview->pageCount();
        // The page is white on a grey ground: only the fern is greener than it is red.
        const QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
        fernPixels = 0;
        for (int y = 0; y < shown.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x) {
                fernPixels += qGreen(line[x]) - qRed(line[x]) > 60 ? 1 : 0;
            }
        }
        dialog->reject();
    });
    Command(Ids::ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(pages, 1);
    EXPECT_GT(fernPixels, 100);
}

TEST_F(DocumentTest, CommandLinePrintTakesTheFilesFigure) {
    const FernFigure start = CaptureFern();
    const FernFigure triangle{
        {{0.5, 0, 0, 0.5, 0, 0}, {0.5, 0, 0, 0.5, 0.5, 0}, {0.5, 0, 0, 0.5, 0.25, 0.5}},
        {1.0 / 3, 2.0 / 3, 1},
        FernView{120, -40, 30},
        {},
        {},
        {}};
    const std::string text = WriteIfs(triangle, "triangle");
    const QString ifs = MakeFile("triangle.ifs", QByteArray::fromStdString(text));
    ASSERT_TRUE(CVandrelApp::LoadFileToPrint(AppObjects().Owner(), ifs));
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), ReadIfs(text).figure));
    EXPECT_EQ(CaptureFern().view, triangle.view);

    // An empty file prints the start fern, whatever the model held.
    ASSERT_TRUE(CVandrelApp::LoadFileToPrint(AppObjects().Owner(), ifs));
    EXPECT_TRUE(
        CVandrelApp::LoadFileToPrint(AppObjects().Owner(), MakeFile("vide.vdr", QByteArray())));
    EXPECT_TRUE(SameMaps(CaptureFern(), start));
    // A file that holds no figure, a faulty IFS file and what is not a regular file are refused.
    EXPECT_FALSE(CVandrelApp::LoadFileToPrint(
        AppObjects().Owner(), MakeFile("lettre.txt", "une fougère\nrien d'autre\n")));
    EXPECT_FALSE(CVandrelApp::LoadFileToPrint(AppObjects().Owner(),
                                              MakeFile("fautive.ifs", FAULTY_IFS[0].text)));
    EXPECT_FALSE(CVandrelApp::LoadFileToPrint(AppObjects().Owner(), dir.path()));
    EXPECT_FALSE(CVandrelApp::LoadFileToPrint(AppObjects().Owner(), dir.filePath("absente.ifs")));
}

TEST(CommandLineTest, ReadsEveryForm) {
    using Shell = CCommandLineInfo::Shell;
    struct Case {
        QStringList arguments;
        Shell shell;
        QString file;
        QString printer;
        QString output;
        QSize size;
    };
    const QSize standard = CCommandLineInfo::DEFAULT_RENDER_SIZE;
    const Case cases[] = {
        {{}, Shell::FileNew, {}, {}, {}, standard},
        {{"fern.vdr"}, Shell::FileOpen, "fern.vdr", {}, {}, standard},
        {{"/p", "fern.vdr"}, Shell::FilePrint, "fern.vdr", {}, {}, standard},
        {{"-P", "fern.vdr"}, Shell::FilePrint, "fern.vdr", {}, {}, standard},
        {{"/pt", "fern.vdr", "bureau"}, Shell::FilePrintTo, "fern.vdr", "bureau", {}, standard},
        {{"--render", "out.png"}, Shell::Render, {}, {}, "out.png", standard},
        {{"--size", "640x1", "--render", "out.png"}, Shell::Render, {}, {}, "out.png", {640, 1}},
        {{"--render", "--size", "--size", "16384x16384"},
         Shell::Render,
         {},
         {},
         "--size",
         {16384, 16384}},
        {{"--version"}, Shell::Version, {}, {}, {}, standard},
        {{"--help"}, Shell::Help, {}, {}, {}, standard},
        {{"-h"}, Shell::Help, {}, {}, {}, standard},
        // After "--" nothing is an option; a lone "-" and paths that start with '/' are files.
        {{"--", "--help"}, Shell::FileOpen, "--help", {}, {}, standard},
        {{"-"}, Shell::FileOpen, "-", {}, {}, standard},
        {{"/home/p"}, Shell::FileOpen, "/home/p", {}, {}, standard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CCommandLineInfo info = CCommandLineInfo::Parse(c.arguments);
        EXPECT_EQ(info.shellCommand, c.shell);
        EXPECT_EQ(info.fileName, c.file);
        EXPECT_EQ(info.printerName, c.printer);
        EXPECT_EQ(info.outputFile, c.output);
        EXPECT_EQ(info.outputSize, c.size);
        EXPECT_TRUE(info.error.isEmpty());
    }
}

// The thumbnailer's form: the figure fitted to a square picture, the file after "--"; a plain
// render keeps the window's view.
TEST(CommandLineTest, FitsTheFigureOnlyWhenAsked) {
    const CCommandLineInfo thumbnail = CCommandLineInfo::Parse(
        {"--render", "/tmp/t.png", "--size", "128x128", "--fit", "--", "-odd.ifs"});
    EXPECT_EQ(thumbnail.shellCommand, CCommandLineInfo::Shell::Render);
    EXPECT_TRUE(thumbnail.fitFigure);
    EXPECT_EQ(thumbnail.outputFile, "/tmp/t.png");
    EXPECT_EQ(thumbnail.outputSize, QSize(128, 128));
    EXPECT_EQ(thumbnail.fileName, "-odd.ifs");
    EXPECT_FALSE(CCommandLineInfo::Parse({"--render", "o.png", "f.ifs"}).fitFigure);
    EXPECT_TRUE(CommandLineUsage().contains(
        "vandrel --render SORTIE.png [--size LxH] [--fit] [--density] [--quality N] "
        "[--max-points N] [--depth N] [FICHIER]\n"));
}

// --density asks for the density picture, at 300 points per pixel unless --quality says
// otherwise; the options come in any order.
TEST(CommandLineTest, ReadsTheDensityAndItsQuality) {
    struct Case {
        QStringList arguments;
        bool density;
        int quality;
    };
    const Case cases[] = {
        {{"--render", "o.png"}, false, 0},
        {{"--render", "o.png", "--density"}, true, CCommandLineInfo::DEFAULT_RENDER_QUALITY},
        {{"--render", "o.png", "--density", "--quality", "4000"}, true, 4000},
        {{"--quality", "1", "--density", "--render", "o.png", "f.ifs"}, true, 1},
        {{"--render", "o.png", "--density", "--quality", "100000"}, true, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CCommandLineInfo info = CCommandLineInfo::Parse(c.arguments);
        EXPECT_EQ(info.shellCommand, CCommandLineInfo::Shell::Render);
        EXPECT_EQ(info.density, c.density);
        EXPECT_EQ(info.quality, c.quality);
    }
}

// --depth and an output named .exr: the density picture's format and bits a channel, each
// format's default when no depth is given.
TEST(CommandLineTest, ReadsTheDepthAndTheOpenExrOutput) {
    struct Case {
        QStringList arguments;
        bool openExr;
        int depth;
    };
    const Case cases[] = {
        {{"--render", "o.png"}, false, 0},
        {{"--render", "o.png", "--density"}, false, 8},
        {{"--render", "o.png", "--density", "--depth", "8"}, false, 8},
        {{"--depth", "16", "--render", "o.png", "--density"}, false, 16},
        {{"--render", "o", "--density", "--depth", "16"}, false, 16},
        {{"--render", "o.exr", "--density"}, true, 16},
        {{"--render", "dossier.exr/o.Exr", "--density", "--depth", "32"}, true, 32},
        {{"--render", "o.exr.png", "--density"}, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CCommandLineInfo info = CCommandLineInfo::Parse(c.arguments);
        EXPECT_EQ(info.shellCommand, CCommandLineInfo::Shell::Render);
        EXPECT_EQ(info.openExr, c.openExr);
        EXPECT_EQ(info.depth, c.depth);
    }
    // Values of the wrong form: one line, no usage.
    for (const char* depth :
         {"0", "7", "12", "24", "64", "016", "+16", "16.0", " 16", "seize", ""}) {
        SCOPED_TRACE(depth);
        const CCommandLineInfo info =
            CCommandLineInfo::Parse({"--render", "o.exr", "--density", "--depth", depth});
        EXPECT_EQ(info.shellCommand, CCommandLineInfo::Shell::Invalid);
        EXPECT_EQ(info.error, QStringLiteral("profondeur '%1' invalide (attendu 8 ou 16 bits par "
                                             "canal en PNG, 16 ou 32 en OpenEXR)")
                                  .arg(depth));
        EXPECT_FALSE(info.showUsage);
    }
}

TEST(CommandLineTest, RefusesWhatItDoesNotKnowWithAReason) {
    struct Case {
        QStringList arguments;
        QString error;
        bool usage;
    };
    const Case cases[] = {
        {{"/p"}, "l'option /p demande FICHIER", true},
        {{"/pt", "fern.vdr"}, "l'option /pt demande FICHIER IMPRIMANTE", true},
        {{"--render"}, "l'option --render demande SORTIE.png", true},
        {{"--size", "5x5"}, "--size ne s'emploie qu'avec --render", true},
        {{"--size", "5x5", "--version"}, "--size ne s'emploie qu'avec --render", true},
        {{"--fit", "fern.ifs"}, "--fit ne s'emploie qu'avec --render", true},
        {{"--density"}, "--density ne s'emploie qu'avec --render", true},
        {{"--render", "o.png", "--quality", "300"},
         "--quality ne s'emploie qu'avec --density",
         true},
        {{"--render", "o.png", "--density", "--quality"}, "l'option --quality demande N", true},
        {{"--bogus"}, "option inconnue : --bogus", true},
        {{"-x", "fern.vdr"}, "option inconnue : -x", true},
        {{"a", "b", "c"}, "argument en trop : b", true},
        {{"--version", "x", "y"}, "argument en trop : x", true},
        {{"--help", "x"}, "argument en trop : x", true},
        {{"--help", "--version"}, "--help et --version ne s'emploient pas ensemble", true},
        {{"/p", "a", "--render", "o.png"}, "/p et --render ne s'emploient pas ensemble", true},
        // A value of the right place but the wrong form: one line, no usage.
        {{"--render", "o.png", "--size", "0x10"},
         "taille '0x10' invalide (attendu LxH, de 1 à 16384 chacun)",
         false},
        {{"--render", "o.png", "--size", "16385x1"},
         "taille '16385x1' invalide (attendu LxH, de 1 à 16384 chacun)",
         false},
        {{"--render", "o.png", "--size", "10x"},
         "taille '10x' invalide (attendu LxH, de 1 à 16384 chacun)",
         false},
        {{"--render", "o.png", "--density", "--quality", "0"},
         "qualité '0' invalide (attendu un nombre de points par pixel, de 1 à 100000)",
         false},
        {{"--render", "o.png", "--density", "--quality", "12.5"},
         "qualité '12.5' invalide (attendu un nombre de points par pixel, de 1 à 100000)",
         false},
        {{"--render", "o.png", "--density", "--quality", "100001"},
         "qualité '100001' invalide (attendu un nombre de points par pixel, de 1 à 100000)",
         false},
        // Depths: only 8, 16 and 32, each where its format takes it, and for density only.
        {{"--render", "o.png", "--density", "--depth"}, "l'option --depth demande N", true},
        {{"--render", "o.png", "--depth", "16"}, "--depth ne s'emploie qu'avec --density", true},
        {{"--render", "o.exr"},
         "une image OpenEXR (.exr) ne se dessine qu'en densité ; ajoutez --density, ou nommez la "
         "sortie .png",
         true},
        {{"--render", "o.png", "--density", "--depth", "32"},
         "--depth 32 ne s'écrit qu'en OpenEXR ; nommez la sortie .exr, ou choisissez --depth 8 "
         "ou 16 pour un PNG",
         false},
        {{"--render", "o.EXR", "--density", "--depth", "8"},
         "une image OpenEXR (.exr) s'écrit en 16 ou 32 bits par canal ; choisissez --depth 16 ou "
         "32, ou nommez la sortie .png",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CCommandLineInfo info = CCommandLineInfo::Parse(c.arguments);
        EXPECT_EQ(info.shellCommand, CCommandLineInfo::Shell::Invalid);
        EXPECT_EQ(info.error, c.error);
        EXPECT_EQ(info.showUsage, c.usage);
    }
}

TEST(CommandLineTest, UsageNamesEveryOption) {
    const QString usage = CommandLineUsage();
    for (const char* option : {"FICHIER", "/p FICHIER", "/pt FICHIER IMPRIMANTE",
                               "--render SORTIE.png [--size LxH]", "--version", "--help, -h"}) {
        EXPECT_TRUE(usage.contains(QString::fromUtf8(option))) << option;
    }
}

TEST(AboutBoxTest, ShowsItsTextsAndClosesWithEscapeOrEnterAnyNumberOfTimes) {
    CAboutDlg about;
    for (const auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Escape}) {
        QStringList texts;
        QTimer::singleShot(0, &about, [&] {
            for (QLabel* label : about.findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) {
                    texts.append(label->text());
                }
            }
            QTest::keyClick(&about, key);
        });
        const int result = about.DoModal();
        EXPECT_EQ(result, key == Qt::Key_Return ? CDialog::IDOK : CDialog::IDCANCEL);
        EXPECT_EQ(about.windowTitle(), QStringLiteral("A propos de vandrel"));
        EXPECT_TRUE(texts.contains(QStringLiteral("vandrel version 1, 0, 0, 1")));
        EXPECT_TRUE(
            texts.contains(QStringLiteral("Pour modifier la taille : utilisez la molette")));
        EXPECT_TRUE(texts.contains(QString::fromUtf8(Resources::LEGAL_NOTICE)));
    }
    // Laid out from dialog units: 235 x 82 units through the dialog font.
    EXPECT_EQ(about.width(), about.DialogUnitsToPixelsX(235));
    EXPECT_EQ(about.height(), about.DialogUnitsToPixelsY(82));
    // Every text fits its control at the dialog font: none is cut short.
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->text().toStdString();
    }
}

// The share of `area` the fern covers, read in the red channel: white counts 0, the fern's
// green 1, and a blend of the two, as a scaled picture has, its part of green.
double Ink(const QImage& image, const QRect& area) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            sum += 255 - qRed(line[x]);
        }
    }
    return sum / (255.0 * area.width() * area.height());
}

// The smallest rectangle that holds every pixel that is not white.
QRect LitBox(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// A box as fractions of the rectangle it lies in: left, top, right, bottom.
std::array<double, 4> Within(const QRect& box, const QRect& frame) {
    return {static_cast<double>(box.left() - frame.left()) / frame.width(),
            static_cast<double>(box.top() - frame.top()) / frame.height(),
            static_cast<double>(box.right() + 1 - frame.left()) / frame.width(),
            static_cast<double>(box.bottom() + 1 - frame.top()) / frame.height()};
}

TEST(PrintingTest, PageShowsTheViewsPictureFittedAndCentred) {
    Program program;
    StartApplication(program);
    // Off the middle, so that the pan shows in every picture.
    program.Owner().Pan(150, -50);
    const QSize view(1024, 768);
    const QImage shown = RenderStartPicture(view);
    const QRect shownBox = LitBox(shown);
    ASSERT_FALSE(shownBox.isEmpty());
    struct Case {
        const char* name;
        QSize paper;
        QRect page;
        QRect picture;  // where the picture must land: fitted, centred
        int factor;
    };
    const Case cases[] = {
        {"the view's own size, off the corner",
         {1100, 900},
         {30, 40, 1024, 768},
         {30, 40, 1024, 768},
         1},
        {"smaller than the view", {700, 900}, {0, 0, 700, 900}, {0, 187, 700, 525}, 1},
        {"A4 upright at 300 dpi", {2480, 3508}, {0, 0, 2480, 3508}, {0, 824, 2480, 1860}, 2},
        {"wide, off the corner", {3100, 1700}, {50, 60, 3000, 1600}, {483, 60, 2133, 1600}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Printing::PictureRect(view, c.page), c.picture);
        EXPECT_EQ(Printing::PictureFactor(view, c.page.size()), c.factor);
        QImage paper(c.paper, QImage::Format_RGB32);
        paper.fill(Qt::white);
        {
            QPainter painter(&paper);
            Printing::OnDraw(painter, c.page, view);
        }
        // Only the picture's place is drawn on, with the fern where the view has it.
        const QRect box = LitBox(paper);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_TRUE(c.picture.contains(box))
            << box.x() << ',' << box.y() << ' ' << box.width() << 'x' << box.height();
        const std::array<double, 4> expected = Within(shownBox, QRect(QPoint(0, 0), view));
        const std::array<double, 4> printed = Within(box, c.picture);
        for (std::size_t side = 0; side < 4; ++side) {
            EXPECT_NEAR(printed[side], expected[side], 0.02) << "side " << side;
        }
        // As dense as on the screen, however many points the larger picture needed.
        const double ink = Ink(shown, QRect(QPoint(0, 0), view));
        EXPECT_NEAR(Ink(paper, c.picture), ink, 0.2 * ink);
        if (c.picture.size() == view) {
            EXPECT_EQ(paper.copy(c.picture), shown);
        }
    }
}

TEST(PrintingTest, PictureFactorComesNearThePrintersResolutionWithinMemory) {
    struct Case {
        QSize view;
        QSize page;
        int factor;
    };
    const Case cases[] = {
        {{1024, 768}, {1024, 768}, 1},
        {{1024, 768}, {300, 200}, 1},
        // 9.3 printer pixels a view pixel on A4 at 1200 dpi; 8 keeps the picture at 8192.
        {{1024, 768}, {9500, 13600}, 8},
        {{800, 600}, {4960, 7016}, 6},
        {{3000, 500}, {9500, 13600}, 2},
        // A view wider than the largest picture is still drawn, at its own size.
        {{9000, 100}, {9500, 13600}, 1},
        {{0, 0}, {9500, 13600}, 1},
        {{1024, 768}, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.width() << 'x' << c.view.height() << " on "
                                        << c.page.width() << 'x' << c.page.height());
        EXPECT_EQ(Printing::PictureFactor(c.view, c.page), c.factor);
    }
}

TEST(PrintingTest, PrintsOnePageWithTheFigureAndLeavesTheModelAsItWas) {
    Program program;
    StartApplication(program);
    program.Owner().Pan(-120, 40);
    const std::vector<PixelPoint> table(FernModel::PointTable, FernModel::PointTable + POINT_COUNT);
    const std::uint32_t random = FernModel::fernRandom.state;
    const FernFigure figure = CaptureFern();
    const PixelPoint pan = FernModel::panOffset;
    const double pointX = FernModel::point.m[0][0];
    const double pointY = FernModel::point.m[1][0];

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 300 dpi: the picture is drawn again at twice the view's size.
    const auto pdfPrinter = [&dir](const QString& name) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setResolution(300);
        printer->setOutputFileName(dir.filePath(name));
        return printer;
    };
    const auto content = [&dir](const QString& name) {
        QFile pdf(dir.filePath(name));
        return pdf.open(QIODevice::ReadOnly) ? pdf.readAll() : QByteArray();
    };
    {
        const auto blank = pdfPrinter(QStringLiteral("blanche.pdf"));
        QPainter painter(blank.get());
    }
    const auto printer = pdfPrinter(QStringLiteral("fougere.pdf"));
    ASSERT_EQ(Printing::PictureFactor({1024, 768}, {printer->width(), printer->height()}), 2);
    ASSERT_TRUE(Printing::PrintPages(*printer, {1024, 768}));

    const QByteArray blank = content(QStringLiteral("blanche.pdf"));
    const QByteArray printed = content(QStringLiteral("fougere.pdf"));
    ASSERT_FALSE(blank.isEmpty());
    EXPECT_EQ(printed.count("/Type /Page\n") + printed.count("/Type /Page\r"), 1);
    // A blank page takes a kilobyte or two; the picture, many more.
    EXPECT_GT(printed.size(), 10 * blank.size());

    EXPECT_TRUE(std::equal(table.begin(), table.end(), FernModel::PointTable));
    EXPECT_EQ(FernModel::fernRandom.state, random);
    EXPECT_TRUE(SameMaps(CaptureFern(), figure));
    EXPECT_EQ(CaptureFern().view, figure.view);
    EXPECT_EQ(FernModel::panOffset, pan);
    EXPECT_EQ(FernModel::point.m[0][0], pointX);
    EXPECT_EQ(FernModel::point.m[1][0], pointY);
    dir.remove();
}

}  // namespace

namespace {

TEST(ExamplesTest, OpenOffersTheFolderOfExampleFerns) {
    const QStringList places = CVandrelApp::ExamplePlaces();
    ASSERT_FALSE(places.isEmpty());
    const QDir folder(places.constFirst());
    const QStringList examples = folder.entryList({QStringLiteral("*.ifs")});
    EXPECT_GE(examples.size(), 5);
    for (const QString& name : examples) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const IfsReadResult read = ReadIfs(file.readAll().toStdString());
        EXPECT_EQ(read.kind, IfsReadResult::Kind::Figure) << read.message;
    }
}

}  // namespace
