// Presets recalled by Program Change in the main window: the slot files, what a cut load
// draws and undoes, empty and unreadable slots, morphs run frame by frame on a clock of the
// test's own (with a knob turned during one, and one in beats of a MIDI clock), the presets
// dialog and the tempo pane.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CMainFrame.h"
#include "CVandrelApp.h"
#include "CVandrelView.h"
#include "EmptyFolder.h"
#include "FernFraming.h"
#include "FernModel.h"
#include "FernMorph.h"
#include "FernOwner.h"
#include "Messages.h"
#include "MidiClock.h"
#include "MidiEvents.h"
#include "ModelFigure.h"
#include "OscInput.h"
#include "PresetSlots.h"
#include "PresetsDlg.h"
#include "ResourceIds.h"
#include "Scenes.h"
#include "TestApp.h"
#include "TestDialogs.h"

namespace {

// Nanoseconds in one millisecond: the fixture's clock counts in nanoseconds, so `250 * MS` is a
// quarter of a second.
constexpr std::int64_t MS = 1'000'000;

// Two figures unlike the start fern: the first without a view (it opens framed), the second
// with one and an extra map.
constexpr char TRIANGLE[] =
    "triangle {\n"
    "0.5 0 0 0.5 0 0 0.33\n"
    "0.5 0 0 0.5 0.5 0 0.33\n"
    "0.5 0 0 0.5 0.25 0.5 0.34\n"
    "}\n";
// Five maps against the triangle's three, plus a stored view, so list texts read "5
// transformations" and loads of it also carry a view.
constexpr char DRAGON[] =
    "dragon {\n"
    "0.5 -0.5 0.5 0.5 0 0 0.25\n"
    "-0.5 -0.5 0.5 -0.5 1 0 0.25\n"
    "0.3 0 0 0.3 0.2 0.1 0.1\n"
    "0.2 0.1 -0.1 0.2 0.4 0.4 0.1\n"
    "0.6 0 0 0.6 0.1 0.2 0.3\n"
    "; vandrel-view 61.5 -20 35\n"
    "}\n";

// Builds a MIDI Program Change as the input callback receives it. The status byte `0xC0 | (channel
// - 1)` sits in the low byte, with the 1-based channel made 0-based, and the program sits in the
// next byte. Channel 9, program 5 gives `0xC8 | 0x0500` = `0x05C8`.
void ProgramChange(int channel, int program) {
    AppObjects().Midi().MidiInCallback(
        0, static_cast<std::uint32_t>((0xC0 | (channel - 1)) | program << 8), 0);
}

// Copies the model's `pointCount` table entries into a vector, so a table taken before a step can
// be compared element by element with one taken after it.
std::vector<PixelPoint> Table() {
    return {FernModel::PointTable, FernModel::PointTable + FernModel::pointCount};
}

// Fixture that opens a fresh main window for each test with cut loads, channel 0 and a
// test-controlled clock. Tests move `nowNs` themselves and call `Frame()` to run one morph step at
// that time.
class ScenesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        // Points the data folder at the temporary directory, so preset files land under
        // `data.path()`; the first test checks `vandrel/presets/012.ifs` there.
        setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);
        app = static_cast<CVandrelApp*>(qApp);
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        frame->resize(800, 600);
        frame->show();
        QApplication::processEvents();
        scenes = frame->SceneControl();
        // Morph time 0 and beats 0 make every Program Change a cut load unless a test sets
        // otherwise. Channel 0 lets the tests load on channel 1 as well as on channel 9.
        scenes->SetMorphMs(0);
        scenes->SetMorphBeats(0);
        scenes->SetChannel(0);
        // Morph frames read `nowNs` instead of real time, so a frame taken at start + 250 ms lands
        // at exactly a quarter of a 1000 ms morph.
        scenes->SetClock([this] { return nowNs; });
        // Drops any tempo a previous test's ticks left behind, so loads in beats do not wait for a
        // beat.
        AppObjects().Clock().Reset();
        // Starts each test with no undo history, which lets tests assert `CanUndo()` is false
        // after exactly one undo.
        AppObjects().Owner().ClearHistory();
    }
    // Puts the shared app objects back for the next test: morph time, MIDI clock, data folder, the
    // start fern and the undo history.
    void TearDown() override {
        scenes->SetMorphMs(0);
        AppObjects().Clock().Reset();
        unsetenv("XDG_DATA_HOME");
        InitFern();
        AppObjects().Owner().ClearHistory();
    }

    // Writes a slot file as given. `mkpath` is needed because the temporary data folder starts
    // without a presets folder, and an empty `text` leaves an empty file. The `QFile` closes when
    // the function returns, before any load reads it.
    void PutSlot(int slot, const char* text) {
        ASSERT_TRUE(QDir().mkpath(PresetFolder()));
        QFile file(PresetPath(slot));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Parses IFS text and keeps only the figure, dropping the rest of what `ReadIfs` returns.
    static FernFigure Read(const char* text) { return ReadIfs(text).figure; }

    QTemporaryDir data;
    CVandrelApp* app = nullptr;
    CMainFrame* frame = nullptr;
    Scenes* scenes = nullptr;
    // Test time starts at 1000 ms, so a morph loaded at once runs from `1000 * MS`, and `1000 * MS
    // + ms * MS` is `ms` into it.
    std::int64_t nowNs = 1000 * MS;
};

TEST_F(ScenesTest, ASlotKeepsTheFigureItsViewAndItsLookBitForBit) {
    FernOwner& owner = AppObjects().Owner();
    FernFigure figure = Read(DRAGON);
    // Numbers that a short decimal text would not give back.
    figure.maps[1].e = 1.0 / 3.0;
    // `sqrt(0.02)` and the `1 / 3` values are not exact in short decimal text, so equality after
    // the round trip shows the file keeps full precision.
    figure.bounds = BoundsFromProbabilities({0.1, 0.2, std::sqrt(0.02), 0.15, 0.3});
    // 20π for the first view value, again a number a short decimal would not restore.
    figure.view = FernView{std::acos(-1.0) * 20, -123, 456};
    figure.look.colours = {0x102030, 0xA0B0C0, 0x00FF7F, 0x123456, 0xFEDCBA};
    figure.look.tone = {0x000000, 1.0 / 3.0, 2.7, 0.25};
    figure.look.targetQuality = 300;
    // Loads the figure as an opened file so that it becomes the owner's current state, which is
    // then saved.
    ASSERT_TRUE(owner.Load(figure, StepKind::Open, "test"));
    const FernState saved = owner.Current();
    ASSERT_EQ(saved.figure.look, figure.look);

    PresetsDlg dialog(AppObjects().Owner(), AppObjects().Dialogs(), scenes,
                      QStringLiteral("ma figure"));
    dialog.SetCurrentSlot(12);
    ASSERT_TRUE(dialog.SaveHere());
    // The slot number is written with three digits in the file name: slot 12 becomes `012.ifs`.
    EXPECT_TRUE(
        QFile::exists(QDir(data.path()).filePath(QStringLiteral("vandrel/presets/012.ifs"))));
    // The name passed to the dialog appears with its space replaced by an underscore, and the
    // count is DRAGON's five maps.
    EXPECT_EQ(dialog.Slots()->item(12)->text(),
              QStringLiteral("012 — ma_figure (5 transformations)"));
    // A slot with no file is listed as "vide".
    EXPECT_EQ(dialog.Slots()->item(11)->text(), QStringLiteral("011 — vide"));

    const PresetSlot read = ReadPresetSlot(12);
    ASSERT_EQ(read.state, PresetSlot::State::Figure);
    EXPECT_TRUE(SameMaps(read.figure, saved.figure));
    EXPECT_EQ(read.figure.view, saved.figure.view);
    EXPECT_EQ(read.figure.look, saved.figure.look);

    // Loaded back over another figure, it is the figure that was saved.
    owner.Reset();
    ProgramChange(1, 12);
    EXPECT_TRUE(SameMaps(owner.Current().figure, saved.figure));
    EXPECT_EQ(owner.Current().figure.view, saved.figure.view);

    // Emptying the chosen slot removes its figure file; the slot then reads as Empty and is listed
    // as "vide".
    ASSERT_TRUE(dialog.ClearChosen());
    EXPECT_EQ(ReadPresetSlot(12).state, PresetSlot::State::Empty);
    EXPECT_EQ(dialog.Slots()->item(12)->text(), QStringLiteral("012 — vide"));
}

TEST_F(ScenesTest, ACutLoadIsOneUndoStepAndDrawsWhatOpeningTheFileDraws) {
    PutSlot(5, TRIANGLE);
    FernOwner& owner = AppObjects().Owner();
    const FernState start = owner.Current();
    // Channel 9 still loads because the fixture set channel 0.
    ProgramChange(9, 5);
    const FernState loaded = owner.Current();
    // The point table and canvas are taken right after the cut load; they are compared below with
    // what opening the same file produces.
    const std::vector<PixelPoint> table = Table();
    frame->View()->repaint();
    const QImage picture = frame->View()->Canvas();
    EXPECT_FALSE(SameMaps(loaded.figure, start.figure));
    // A single undo brings back the start figure and leaves nothing more to undo, so the cut load
    // made exactly one step.
    ASSERT_TRUE(owner.CanUndo());
    EXPECT_EQ(owner.UndoName(), "le chargement du préréglage 5");
    owner.Undo();
    EXPECT_FALSE(owner.CanUndo());
    EXPECT_TRUE(SameMaps(owner.Current().figure, start.figure));

    // Opening the slot file as a document must give the same maps, view, point table and canvas as
    // the Program Change gave.
    ASSERT_TRUE(app->OpenDocumentFile(PresetPath(5)));
    EXPECT_TRUE(SameMaps(owner.Current().figure, loaded.figure));
    EXPECT_EQ(owner.Current().figure.view, loaded.figure.view);
    EXPECT_EQ(Table(), table);
    frame->View()->repaint();
    EXPECT_EQ(frame->View()->Canvas(), picture);
}

TEST_F(ScenesTest, AnEmptyOrBrokenSlotChangesNothingAndTheStatusBarSaysWhy) {
    // Slot 9 holds text that does not parse and slot 10 an empty file; slot 7 is never written.
    PutSlot(9, "ceci n'est pas { une figure\n");
    PutSlot(10, "");
    struct Case {
        int program;
        QString says;
    };
    // Slot 9's message is checked only up to the colon, because the parser's reason follows it.
    const Case cases[] = {
        {7, QStringLiteral("Le préréglage 7 est vide")},
        {9, QStringLiteral("Le préréglage 9 ne peut pas être chargé : ")},
        {10, QStringLiteral("Le préréglage 10 ne peut pas être chargé : le fichier est vide")},
    };
    FernOwner& owner = AppObjects().Owner();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const FernState before = owner.Current();
        const std::vector<PixelPoint> table = Table();
        ProgramChange(1, c.program);
        EXPECT_TRUE(frame->Panes().MessageText().startsWith(c.says))
            << frame->Panes().MessageText().toStdString();
        EXPECT_TRUE(SameMaps(owner.Current().figure, before.figure));
        // A failed load leaves the random state as well as the maps and point table untouched, and
        // adds no undo step.
        EXPECT_EQ(owner.Current().random.state, before.random.state);
        EXPECT_EQ(Table(), table);
        EXPECT_FALSE(owner.CanUndo());
    }
    // The dialog shows the broken file's reason as the status bar gave it.
    PresetsDlg dialog(AppObjects().Owner(), AppObjects().Dialogs(), scenes, QString());
    const QString broken = dialog.Slots()->item(9)->text();
    EXPECT_TRUE(broken.startsWith(QStringLiteral("009 — illisible : "))) << broken.toStdString();
    EXPECT_TRUE(frame->Panes().MessageText().contains(QStringLiteral("le fichier est vide")));
    dialog.SetCurrentSlot(9);
    ProgramChange(1, 9);
    // `section(" : ", 1, -1)` keeps everything after the first " : ". For a list text "009 —
    // illisible : X", the status bar from loading slot 9 again must contain "X. Corrigez".
    EXPECT_TRUE(frame->Panes().MessageText().contains(broken.section(QStringLiteral(" : "), 1, -1) +
                                                      QStringLiteral(". Corrigez")))
        << frame->Panes().MessageText().toStdString();
}

// What else than a figure file may stand under a slot's name: the list says what it is, the
// buttons leave what is not a file alone, and a failed save or emptying names the real cause
// and what to do about it.
TEST_F(ScenesTest, ASlotThatIsNoFigureFileIsShownForWhatItIsAndSaysWhatToDo) {
    // One kind of object placed at slot 6's path, with what the list, buttons and messages must
    // say about it.
    struct Case {
        const char* name;
        // Receives slot 6's path and the data folder as encoded file names, and creates the object
        // there.
        void (*make)(const QByteArray& path, const QByteArray& data);
        const char* listed;  // the list's text after "006 — "
        bool isFile;         // whether Enregistrer and Vider are offered
        const char* remedy;  // in the message of a save that fails
        bool clears;         // whether Vider empties the slot
    };
    const Case cases[] = {
        {"empty folder", [](const QByteArray& path, const QByteArray&) { ::mkdir(path, 0755); },
         "pas un fichier de figure", false, "retirez vous-même", false},
        {"folder with a file",
         [](const QByteArray& path, const QByteArray&) {
             ::mkdir(path, 0755);
             // Opening for writing creates an empty "note" inside the folder, so the folder is not
             // empty.
             QFile file(QString::fromLocal8Bit(path + "/note"));
             file.open(QIODevice::WriteOnly);
         },
         "pas un fichier de figure", false, "retirez vous-même", false},
        {"named pipe", [](const QByteArray& path, const QByteArray&) { ::mkfifo(path, 0644); },
         "pas un fichier de figure", false, "retirez vous-même", false},
        {"link to a device",
         [](const QByteArray& path, const QByteArray&) { ::symlink("/dev/null", path); },
         "pas un fichier de figure", false, "qui n'est pas un fichier : remplacez ce lien", false},
        {"loop of links", [](const QByteArray& path, const QByteArray&) { ::symlink(path, path); },
         "illisible : les liens symboliques forment une boucle ou une chaîne trop longue", true,
         "ne mène à aucun fichier (boucle de liens) : videz ce préréglage", true},
        {"link into a missing folder",
         [](const QByteArray& path, const QByteArray& data) {
             ::symlink(data + "/nowhere/006.ifs", path);
         },
         "vide", true, "qui ne peut pas être créé : corrigez ou supprimez ce lien", false},
        {"file protected against writing",
         [](const QByteArray& path, const QByteArray&) {
             // A readable triangle file whose mode is then set to read-only, so loading it works
             // but saving over it does not.
             QFile file(QString::fromLocal8Bit(path));
             file.open(QIODevice::WriteOnly);
             file.write(TRIANGLE);
             file.close();
             ::chmod(path, 0444);
         },
         "triangle (3 transformations)", true, "autorisez l'écriture du fichier", true},
    };
    QStringList messages;
    TestDialogs& dialogs = TestDialogsOf(AppObjects());
    // Routes the app's message boxes into `messages`, so the test can count them and read their
    // text instead of a dialog blocking.
    dialogs.message = [&messages](QWidget*, const QString& text) { messages.append(text); };
    // The destructor removes the hook even when an `ASSERT` returns from the test early.
    struct Restore {
        TestDialogs& dialogs;
        ~Restore() { dialogs.message = {}; }
    } restore{dialogs};
    const QString path = PresetPath(6);
    // POSIX calls below take the path as encoded bytes.
    const QByteArray name = QFile::encodeName(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recreated on each pass because each case ends by emptying the presets folder.
        ASSERT_TRUE(QDir().mkpath(PresetFolder()));
        c.make(name, QFile::encodeName(data.path()));
        // `lstat` describes the link itself, not its target, so a link case is judged on the link.
        struct stat before {};
        ASSERT_EQ(::lstat(name, &before), 0);
        // The object at the path counts as untouched if its type and permissions, inode and
        // modification time all match what was recorded before.
        const auto unchanged = [&] {
            struct stat after {};
            return ::lstat(name, &after) == 0 && after.st_mode == before.st_mode &&
                   after.st_ino == before.st_ino && after.st_mtime == before.st_mtime;
        };

        PresetsDlg dialog(AppObjects().Owner(), AppObjects().Dialogs(), scenes,
                          QStringLiteral("ma figure"));
        dialog.SetCurrentSlot(6);
        EXPECT_EQ(dialog.Slots()->item(6)->text(), QStringLiteral("006 — ") + c.listed);
        QPushButton* save = nullptr;
        QPushButton* clear = nullptr;
        // Finds the two buttons by their label text, mnemonic ampersand included.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("&Enregistrer la figure ici")) {
                save = button;
            } else if (button->text() == QStringLiteral("&Vider")) {
                clear = button;
            }
        }
        ASSERT_TRUE(save != nullptr && clear != nullptr);
        EXPECT_EQ(save->isEnabled(), c.isFile);
        // Vider is offered only for a file that holds something. The link into a missing folder is
        // listed as "vide", so its Vider stays disabled though saving is offered.
        EXPECT_EQ(clear->isEnabled(), c.isFile && std::string(c.listed) != "vide");

        messages.clear();
        // Saving fails in every case, including the two where the button is enabled, and yields
        // exactly one message.
        EXPECT_FALSE(dialog.SaveHere());
        EXPECT_EQ(messages.size(), 1);
        const QString saveMessage = messages.value(0);
        EXPECT_TRUE(saveMessage.contains(QString::fromUtf8(c.remedy))) << saveMessage.toStdString();
        // The message names the cause shown in `remedy` rather than general advice about the
        // folder.
        EXPECT_FALSE(saveMessage.contains(QStringLiteral("vérifiez que le dossier")))
            << saveMessage.toStdString();
        EXPECT_TRUE(unchanged());

        // A slot listed as empty has nothing to clear, so the emptying checks are skipped for it.
        if (std::string(c.listed) != "vide") {
            messages.clear();
            EXPECT_EQ(dialog.ClearChosen(), c.clears);
            if (c.clears) {
                EXPECT_EQ(dialog.Slots()->item(6)->text(), QStringLiteral("006 — vide"));
                // After a successful Vider nothing is left at the path; for the loop of links, the
                // link itself is gone.
                EXPECT_NE(::access(name, F_OK), 0);
            } else {
                EXPECT_TRUE(unchanged());
                EXPECT_EQ(messages.size(), 1);
                const QString clearMessage = messages.value(0);
                EXPECT_TRUE(
                    clearMessage.contains(QStringLiteral("ce n'est pas un fichier de figure : ")))
                    << clearMessage.toStdString();
                // Compared without case, since the remedy may open a sentence in the clear
                // message.
                EXPECT_TRUE(clearMessage.contains(QString::fromUtf8(c.remedy), Qt::CaseInsensitive))
                    << clearMessage.toStdString();
            }
        }
        // Program Change says what the slot is instead of taking it for empty.
        if (!c.isFile) {
            ProgramChange(1, 6);
            EXPECT_TRUE(frame->Panes().MessageText().startsWith(
                QStringLiteral("Le préréglage 6 n'est pas un fichier de figure : ")))
                << frame->Panes().MessageText().toStdString();
        }
        // Clears the folder, so the next case's `make` finds nothing at slot 6's path.
        EmptyFolder(PresetFolder());
    }
}

TEST_F(ScenesTest, OnlyTheChosenChannelLoads) {
    PutSlot(5, TRIANGLE);
    // With channel 3 chosen, the Program Change on channel 1 must leave the start figure in place.
    scenes->SetChannel(3);
    const FernFigure start = CaptureFern();
    ProgramChange(1, 5);
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), start));
    ProgramChange(3, 5);
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), Read(TRIANGLE)));
}

TEST_F(ScenesTest, AMorphRunsFrameByFrameAsOneUndoStep) {
    PutSlot(6, DRAGON);
    scenes->SetMorphMs(1000);
    FernOwner& owner = AppObjects().Owner();
    const FernState start = owner.Current();
    // The morph the scenes should run: from the current figure to the dragon, sampled by `At(t)`
    // for t from 0 to 1.
    const FernMorph expected(start.figure, Read(DRAGON));
    ProgramChange(1, 6);
    ASSERT_TRUE(scenes->Morphing());
    for (int ms : {250, 500, 750}) {
        SCOPED_TRACE(ms);
        // The morph began at 1000 ms of test time and lasts 1000 ms, so 1000 + 250 ms is t = 0.25.
        nowNs = 1000 * MS + ms * MS;
        scenes->Frame();
        const FernFigure at = expected.At(ms / 1000.0);
        EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), at));
        EXPECT_EQ(CaptureFern().view, at.view);
        EXPECT_EQ(owner.Look(), at.look);
    }
    // 1100 ms after the start is past the morph's end; this frame ends it on the slot's figure and
    // view.
    nowNs = 2100 * MS;
    scenes->Frame();
    EXPECT_FALSE(scenes->Morphing());
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), Read(DRAGON)));
    EXPECT_EQ(CaptureFern().view, Read(DRAGON).view);
    // The end of a morph is the picture the cut load gives: the table drawn from the first draw.
    const std::vector<PixelPoint> table = Table();
    // One undo from the end of the morph returns to the start, so the whole morph was one undo
    // step.
    owner.Undo();
    EXPECT_FALSE(owner.CanUndo());
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), start.figure));
    scenes->SetMorphMs(0);
    // A cut load of the same slot must rebuild the same point table the morph ended with.
    ProgramChange(1, 6);
    EXPECT_EQ(Table(), table);

    // Undo during a morph takes the figure back and ends the morph there.
    owner.Undo();
    scenes->SetMorphMs(1000);
    ProgramChange(1, 6);
    nowNs += 250 * MS;
    scenes->Frame();
    // Undone after the first frame. The next frame must stop the morph instead of drawing over the
    // restored figure.
    owner.Undo();
    nowNs += 250 * MS;
    scenes->Frame();
    EXPECT_FALSE(scenes->Morphing());
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), start.figure));
}

// The morph knows its step by kind, not by name: a step of its own named as the morph's (the
// same preset loaded by a path that is no morph) still takes the figure out of its hands.
TEST_F(ScenesTest, AStepOfItsOwnEndsAMorphWhateverItsName) {
    PutSlot(6, DRAGON);
    scenes->SetMorphMs(1000);
    FernOwner& owner = AppObjects().Owner();
    ProgramChange(1, 6);
    nowNs += 250 * MS;
    scenes->Frame();
    // After its first frame the morph owns the top undo step, marked with the Morph kind.
    ASSERT_EQ(owner.UndoKind(), StepKind::Morph);
    // As many maps as the morph's figures, so that the morph could go on from it.
    FernFigure loaded = owner.Figure();
    // Changed from the morph's current frame, so the test can tell whether a later frame overwrote
    // it.
    loaded.maps.back().a += 0.125;
    // Pushes a step with the morph's name but the PresetLoad kind. The next frame must see a step
    // that is not the morph's and stop.
    ASSERT_TRUE(owner.Load(loaded, StepKind::PresetLoad, owner.UndoName()));
    nowNs += 250 * MS;
    scenes->Frame();
    EXPECT_FALSE(scenes->Morphing());
    EXPECT_TRUE(SameMaps(owner.Figure(), loaded));
}

// A slot written in a window of another size shows the same region in this one, whether it is
// loaded at once or reached by a morph.
TEST_F(ScenesTest, AViewSetInAnotherWindowEndsOnTheSameRegionCutOrMorphed) {
    // A view meant for a 2000 × 1500 window, larger than the 800 × 600 frame.
    constexpr char LARGE[] =
        "dragon {\n"
        "0.5 -0.5 0.5 0.5 0 0 0.5\n"
        "-0.5 -0.5 0.5 -0.5 1 0 0.5\n"
        "; vandrel-view 600 400 100\n"
        "; vandrel-window 2000 1500\n"
        "}\n";
    PutSlot(7, LARGE);
    const FernFigure slot = Read(LARGE);
    ASSERT_TRUE(slot.window.has_value());
    const QSize size = frame->View()->size();
    // The view the slot's region needs at the view widget's size. Its scale comes out below the
    // stored 600 because the widget is smaller than the stored window.
    const FernView expected = ViewInPicture(*slot.view, *slot.window, size.width(), size.height());
    EXPECT_LT(expected.scale, 600.0);
    FernOwner& owner = AppObjects().Owner();
    // 0 ms is a cut load, 1000 ms a morph. Each is followed by a frame 2000 ms later, past any
    // morph's end, so both must finish on `expected`.
    for (const int ms : {0, 1000}) {
        SCOPED_TRACE(ms);
        scenes->SetMorphMs(ms);
        ProgramChange(1, 7);
        nowNs += 2000 * MS;
        scenes->Frame();
        EXPECT_FALSE(scenes->Morphing());
        EXPECT_EQ(CaptureFern().view, expected);
        // Undone so the next pass loads from the same starting figure.
        owner.Undo();
    }
}

TEST_F(ScenesTest, AKnobTurnedDuringAMorphStaysOnTopAndANewLoadStartsFromHere) {
    PutSlot(6, DRAGON);
    PutSlot(7, TRIANGLE);
    scenes->SetMorphMs(1000);
    FernOwner& owner = AppObjects().Owner();
    const FernMorph first(owner.Current().figure, Read(DRAGON));
    ProgramChange(1, 6);
    nowNs += 250 * MS;
    scenes->Frame();
    // A knob on the main map's a, through the owner as a knob goes.
    FernFigure turned = owner.Current().figure;
    turned.maps.back().a += 0.125;
    // A knob change made the way a knob makes one: a CellKnob step with its gesture, an erase
    // redraw and the changed figure.
    ASSERT_TRUE(owner.ChangeFigure(
        {StepKind::CellKnob, "un bouton", {GestureKind::CellKnob, 1, 1}, Redraw::Erase, false},
        turned));
    nowNs += 250 * MS;
    scenes->Frame();
    // At t = 0.5 the last map's `a` is the morph's value plus the knob's 0.125; the morph adds its
    // progress under the knob's offset rather than replacing it.
    EXPECT_NEAR(CaptureFern().maps.back().a, first.At(0.5).maps.back().a + 0.125, 1e-12);
    // The first map, which the knob did not touch, follows the morph exactly.
    EXPECT_EQ(CaptureFern().maps[0], first.At(0.5).maps[0]);

    // Slot 7 from where the figure stands, knob's turn included.
    const FernFigure here = owner.Current().figure;
    // The second load happens at 500 ms into the first morph and starts from `here`, knob
    // included.
    ProgramChange(1, 7);
    FernFigure triangle = Read(TRIANGLE);
    const FernMorph second(here, triangle);
    // 500 ms after the second load is half of its 1000 ms; the further 600 ms passes its end.
    nowNs += 500 * MS;
    scenes->Frame();
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), second.At(0.5)));
    nowNs += 600 * MS;
    scenes->Frame();
    EXPECT_FALSE(scenes->Morphing());
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), triangle));

    // Each morph is one undo step, the knob turned during the first inside it.
    EXPECT_EQ(owner.UndoName(), "le chargement du préréglage 7");
    owner.Undo();
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), here));
    EXPECT_EQ(owner.UndoName(), "le chargement du préréglage 6");
    owner.Undo();
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), first.From()));
    EXPECT_FALSE(owner.CanUndo());
}

TEST_F(ScenesTest, AMorphInBeatsStartsOnTheNextBeatOfTheClock) {
    PutSlot(6, DRAGON);
    scenes->SetMorphMs(0);
    scenes->SetMorphBeats(2);
    // One tick's length at 120 beats a minute, where a beat lasts 500 ms.
    const std::int64_t tickNs = 500 * MS / MidiClock::TICKS_PER_BEAT;  // 120 quarter notes a minute
    std::int64_t tickAt = nowNs;
    int ticks = 0;
    // Sends one clock tick stamped `tickAt`, sets test time to that moment, then moves `tickAt`
    // one tick further.
    const auto tick = [&] {
        nowNs = tickAt;
        AppObjects().Midi().MidiInCallbackAt(0, MidiClock::TICK, 0, tickAt);
        tickAt += tickNs;
        ++ticks;
    };
    AppObjects().Midi().MidiInCallbackAt(0, MidiClock::START, 0, tickAt);
    // Thirty ticks after START give the clock a tempo and put the Program Change partway into a
    // beat.
    for (int i = 0; i < 30; ++i) {
        tick();
    }
    FernOwner& owner = AppObjects().Owner();
    const FernMorph expected(owner.Current().figure, Read(DRAGON));
    ProgramChange(1, 6);
    EXPECT_TRUE(scenes->WaitingForBeat());
    // Up to tick 48 the load only waits; 48 ticks are two beats here, so the morph starts on the
    // tick that follows.
    while (ticks < 48) {
        tick();
        EXPECT_FALSE(scenes->Morphing());
    }
    // The time stamp of the next tick, the one that opens the beat, is the morph's start.
    const std::int64_t beatNs = tickAt;
    tick();  // the third beat begins
    EXPECT_TRUE(scenes->Morphing());
    // Two beats of 500 ms: at 500 ms the morph is half way.
    nowNs = beatNs + 500 * MS;
    scenes->Frame();
    const FernFigure half = expected.At(0.5);
    ASSERT_EQ(AppObjects().Owner().Figure().maps.size(), half.maps.size());
    for (std::size_t k = 0; k < half.maps.size(); ++k) {
        EXPECT_NEAR(CaptureFern().maps[k].a, half.maps[k].a, 1e-3);
    }
    nowNs = beatNs + 1000 * MS;
    scenes->Frame();
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), Read(DRAGON)));

    // Without a clock the load in beats follows the time in milliseconds: 0, a cut.
    AppObjects().Clock().Reset();
    owner.Reset();
    ProgramChange(1, 6);
    EXPECT_FALSE(scenes->WaitingForBeat());
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), Read(DRAGON)));
}

TEST_F(ScenesTest, TheTempoPaneShowsTheClockAndNothingWithoutIt) {
    const auto steadyNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // Sends 25 ticks, that is 24 intervals of `60e9 / (bpm * TICKS_PER_BEAT)` ns, with the last
    // one at `endNs`.
    const auto ticksEndingAt = [](double bpm, std::int64_t endNs) {
        for (int i = 24; i >= 0; --i) {
            AppObjects().Midi().MidiInCallbackAt(
                0, MidiClock::TICK, 0,
                endNs - std::llround(i * 60e9 / (bpm * MidiClock::TICKS_PER_BEAT)));
        }
    };
    EXPECT_EQ(frame->Panes().TempoPaneText(), QString());
    // Stamped on the steady clock, so the ticks count as just received.
    ticksEndingAt(87, steadyNs());
    // The pane may not change at once; `qWaitFor` runs the event loop until the text matches or
    // time runs out. The tempo is shown with a decimal comma.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return frame->Panes().TempoPaneText() == QStringLiteral("♩ 87,0");
    })) << frame->Panes().TempoPaneText().toStdString();
    AppObjects().Clock().Reset();
    // Ticks that stopped more than two seconds ago: no clock.
    ticksEndingAt(120, steadyNs() - MidiClock::SILENCE_NS - 100 * MS);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->Panes().TempoPaneText().isEmpty(); }));
    EXPECT_EQ(TempoText(120), QStringLiteral("♩ 120,0"));
    // One decimal place, rounded: 99.96 shows as 100,0.
    EXPECT_EQ(TempoText(99.96), QStringLiteral("♩ 100,0"));
}

TEST_F(ScenesTest, TheMenuOpensTheDialogWhoseChoicesAreKept) {
    PutSlot(4, TRIANGLE);
    bool seen = false;
    // The command below opens the dialog modally and blocks; this timer fires inside the dialog's
    // event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<PresetsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->Slots()->count(), PRESET_SLOTS);
        EXPECT_EQ(dialog->Slots()->item(4)->text(),
                  QStringLiteral("004 — triangle (3 transformations)"));
        dialog->MorphTime()->setValue(750);
        dialog->MorphBeats()->setCurrentIndex(dialog->MorphBeats()->findData(4));
        dialog->ChannelChoice()->setCurrentIndex(dialog->ChannelChoice()->findData(10));
        dialog->SetCurrentSlot(4);
        // Loads slot 4 with the 750 ms just chosen, so a morph is running once the dialog closes.
        dialog->LoadChosen();
        // Closed with reject, yet the choices are already written to the settings, as the checks
        // below show.
        dialog->reject();
    });
    ASSERT_TRUE(frame->RouteCommand(Ids::ID_MIDI_PRESETS, true));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(scenes->Morphing()) << "Charger loads as a Program Change does, here a morph";
    const QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("Presets/MorphMs")).toInt(), 750);
    EXPECT_EQ(settings.value(QStringLiteral("Presets/MorphBeats")).toInt(), 4);
    EXPECT_EQ(settings.value(QStringLiteral("Presets/Channel")).toInt(), 10);
    // A new window reads them back.
    ASSERT_TRUE(app->InitInstance());
    frame = app->MainFrame();
    EXPECT_EQ(frame->SceneControl()->MorphMs(), 750);
    EXPECT_EQ(frame->SceneControl()->MorphBeats(), 4);
    EXPECT_EQ(frame->SceneControl()->Channel(), 10);
    // Sets channel and beats back to 0 on the new window's scenes, and points the fixture at them
    // for TearDown.
    frame->SceneControl()->SetChannel(0);
    frame->SceneControl()->SetMorphBeats(0);
    scenes = frame->SceneControl();
}

TEST_F(ScenesTest, TheEntryPointsForOtherProgramsFollowTheSameRules) {
    PutSlot(5, TRIANGLE);
    // Seconds become whole milliseconds: 1.5 s gives 1500.
    scenes->SetMorphSeconds(1.5);
    EXPECT_EQ(scenes->MorphMs(), 1500);
    // NaN and infinity are ignored and leave 1500 in place.
    scenes->SetMorphSeconds(std::nan(""));
    scenes->SetMorphSeconds(INFINITY);
    EXPECT_EQ(scenes->MorphMs(), 1500);
    // A negative time clamps to 0, a huge one to `MAX_MORPH_MS`.
    scenes->SetMorphSeconds(-3);
    EXPECT_EQ(scenes->MorphMs(), 0);
    scenes->SetMorphSeconds(1e12);
    EXPECT_EQ(scenes->MorphMs(), Scenes::MAX_MORPH_MS);
    scenes->SetMorphSeconds(0);
    const FernFigure start = CaptureFern();
    // Slot numbers out of range load nothing and leave the figure as it was; the status bar says
    // there is no such preset.
    for (int slot : {-1, 128, 100000}) {
        scenes->LoadSlot(slot);
        EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), start));
    }
    EXPECT_TRUE(
        frame->Panes().MessageText().startsWith(QStringLiteral("Il n'y a pas de préréglage")));
    // Morph time is 0 again, so slot 5 loads as a cut.
    scenes->LoadSlot(5);
    EXPECT_TRUE(SameMaps(AppObjects().Owner().Figure(), Read(TRIANGLE)));
}

// A morph time that another program asks for holds while the program runs and never reaches
// the settings, not even when another preset setting is kept afterwards.
TEST_F(ScenesTest, AMorphTimeFromOscChangesTheRunningProgramNotTheSettings) {
    scenes->SetMorphMs(750);
    // Emits the OSC signal directly, as an incoming request would, and the running morph time
    // becomes 2000 ms.
    emit frame->Osc()->morphSecondsRequested(2.0);
    EXPECT_EQ(scenes->MorphMs(), 2000);
    // Saving the channel and beats writes the settings, but the stored morph time stays at the 750
    // ms set before the OSC request.
    scenes->SetChannel(3);
    scenes->SetMorphBeats(2);
    const QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("Presets/MorphMs")).toInt(), 750);
    EXPECT_EQ(settings.value(QStringLiteral("Presets/Channel")).toInt(), 3);
    // A new window reads back 750 ms, not the 2000 ms from OSC.
    ASSERT_TRUE(app->InitInstance());
    frame = app->MainFrame();
    scenes = frame->SceneControl();
    EXPECT_EQ(scenes->MorphMs(), 750);
    scenes->SetChannel(0);
    scenes->SetMorphBeats(0);
}

}  // namespace
