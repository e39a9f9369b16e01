// Affichage › Transformations: the table of the maps, its edits through the fern's owner, its
// commands and where the dock is kept.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <string>
#include <vector>

#include "CMainFrame.h"
#include "CVandrelApp.h"
#include "CVandrelView.h"
#include "FernEdit.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "MapColours.h"
#include "Messages.h"
#include "MidiLearn.h"
#include "ModelFigure.h"
#include "ResourceIds.h"
#include "TestApp.h"
#include "TransformationsDock.h"

namespace {

// Formats a value the way the table shows it: six significant digits in 'g' form, which drops
// trailing zeros, with the decimal point turned into a comma. For example, 0.125 gives "0,125" and
// 1.0/3 gives "0,333333".
QString Shown(double value) {
    return QString::number(value, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The program started afresh with the settings empty; the dock is shown by its menu item.
class TransformationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing before InitInstance means the dock's visibility, area and geometry come from
        // the program's defaults. The first test relies on this when it expects a hidden dock on
        // the right.
        QSettings().clear();
        Start();
    }

    void TearDown() override {
        // Leaves the owner with no map selected, -1 standing for none as elsewhere in these tests.
        AppObjects().Owner().SelectMap(-1);
        // Clearing again keeps what a test stored from reaching the next test, such as the dock's
        // place written by ExitInstance or the bad values written on purpose.
        QSettings().clear();
    }

    // Can also be called in the middle of a test after ExitInstance, to see what a restart reads
    // back from the settings. The frame, dock and table are fetched again because InitInstance
    // makes the program's objects afresh.
    void Start() {
        app = static_cast<CVandrelApp*>(qApp);
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        // Lets start-up's posted events be handled before the dock and its table are looked up.
        QApplication::processEvents();
        dock = frame->Transformations();
        table = dock->Table();
    }

    void ShowDock() {
        // The menu item toggles the dock, so triggering it on a dock that is already shown would
        // hide it; that is why it is only triggered when hidden.
        if (dock->isHidden()) {
            frame->Action(Ids::ID_VIEW_TRANSFORMATIONS)->trigger();
        }
        QApplication::processEvents();
    }

    // The cell must hold an item: QTableWidget::item gives null outside the table or for an empty
    // cell, and this dereferences it.
    QString Cell(int row, int column) const { return table->item(row, column)->text(); }

    // Types `text` into a cell as the user does: the editor opened on it, then Entrée.
    QLineEdit* OpenEditor(int row, int column, const QString& text) {
        // The cell is made current before editItem so that keyboard handling and the commit apply
        // to this cell. The editor is then found as the index widget that editItem placed at that
        // index.
        table->setCurrentCell(row, column);
        table->editItem(table->item(row, column));
        auto* editor =
            qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(row, column)));
        // A missing editor is reported but not fatal: null is returned and callers skip typing
        // into it.
        EXPECT_NE(editor, nullptr);
        if (editor != nullptr) {
            editor->setText(text);
        }
        return editor;
    }

    // Return commits the editor's text through the table's delegate. That commit is what turns
    // typed text into an owner step, or into a refusal.
    void Type(int row, int column, const QString& text) {
        if (QLineEdit* editor = OpenEditor(row, column, text)) {
            QTest::keyClick(editor, Qt::Key_Return);
        }
        // The closed editor goes, so that the next one is the only one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Handles what the commit posted, so the table and the owner are up to date before the
        // caller checks them.
        QApplication::processEvents();
    }

    // The delta is in eighths of a degree, so 120 is one notch. The event goes to the viewport,
    // where a scroll area receives wheel events, at the centre of the cell so that this cell is
    // the one stepped.
    void Wheel(int row, int column, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint at = table->visualItemRect(table->item(row, column)).center();
        QWheelEvent event(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &event);
    }

    CVandrelApp* app = nullptr;
    CMainFrame* frame = nullptr;
    TransformationsDock* dock = nullptr;
    QTableWidget* table = nullptr;
};

TEST_F(TransformationsTest, TheMenuItemShowsOneRowPerMapWithTheMainMapLast) {
    QAction* item = frame->Action(Ids::ID_VIEW_TRANSFORMATIONS);
    EXPECT_TRUE(dock->isHidden());
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(frame->View()->HandlesShown());
    // The defaults left by clearing the settings in SetUp: hidden, unchecked, no handles on the
    // view, and the right dock area.
    EXPECT_EQ(frame->dockWidgetArea(dock), Qt::RightDockWidgetArea);

    ShowDock();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(item->isChecked());
    // Showing the dock also shows the map handles on the view; hiding it again takes them away.
    EXPECT_TRUE(frame->View()->HandlesShown());
    const FernFigure figure = CaptureFern();
    const int count = FernMapCount();
    ASSERT_EQ(table->rowCount(), count);
    EXPECT_EQ(table->verticalHeaderItem(0)->text(), QStringLiteral("A1"));
    // Only the last row is marked as the main map. With four maps, for example, its header reads
    // "A4 (principale)".
    EXPECT_EQ(table->verticalHeaderItem(count - 1)->text(),
              QString::fromStdString(MapLabel(count - 1)) + QStringLiteral(" (principale)"));
    for (int row = 0; row < count; ++row) {
        SCOPED_TRACE(row);
        const AffineMap& m = figure.maps[static_cast<std::size_t>(row)];
        EXPECT_EQ(Cell(row, COLUMN_A), Shown(m.a));
        EXPECT_EQ(Cell(row, COLUMN_D), Shown(m.d));
        EXPECT_EQ(Cell(row, COLUMN_F), Shown(m.f));
        // The probability column shows each map's weight, as MapWeight derives it from the
        // figure's bounds.
        EXPECT_EQ(Cell(row, COLUMN_PROBABILITY), Shown(MapWeight(figure, row)));
    }
    // Neighbouring rows get different default swatch colours.
    EXPECT_NE(table->item(0, TransformationsDock::COLOUR_COLUMN)->background().color(),
              table->item(1, TransformationsDock::COLOUR_COLUMN)->background().color());

    item->trigger();
    EXPECT_TRUE(dock->isHidden());
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(frame->View()->HandlesShown());
}

TEST_F(TransformationsTest, ATypedValueChangesTheFernAsOneStepThatUndoTakesBackBitForBit) {
    ShowDock();
    FernOwner& owner = AppObjects().Owner();
    const FernFigure before = CaptureFern();
    const std::vector<double> p = MapProbabilities(before);

    // A comma is taken as the decimal separator when typing.
    Type(1, COLUMN_B, QStringLiteral("0,125"));
    FernFigure after = CaptureFern();
    EXPECT_EQ(after.maps[1].b, 0.125);
    EXPECT_EQ(Cell(1, COLUMN_B), QStringLiteral("0,125"));
    // The step names the number changed.
    EXPECT_EQ(owner.UndoName(), "la modification de A2.b");
    EXPECT_TRUE(frame->Action(Ids::ID_EDIT_UNDO)
                    ->text()
                    .startsWith(QStringLiteral("&Annuler la modification de A2.b")));

    // A weight is kept as typed, the others keep theirs, and the bounds are the weights'
    // running sums over their total.
    Type(2, COLUMN_PROBABILITY, QStringLiteral("50.5"));
    EXPECT_EQ(Cell(2, COLUMN_PROBABILITY), QStringLiteral("50,5"));
    // Weights are shown as percentages. Row 0 still shows 100 times its old probability, so it was
    // not rescaled when row 2 changed.
    EXPECT_EQ(Cell(0, COLUMN_PROBABILITY), Shown(100 * p[0]));
    EXPECT_EQ(owner.UndoName(), "la modification de A3.p");
    after = CaptureFern();
    const std::vector<double> q = MapProbabilities(after);
    // Traced: the weights are now 100·p0, 100·p1, 50.5 and 100·p3, and each probability is a
    // weight over their sum. So q2/q0 = 50.5/(100·p0) = 0.505/p0, while q3/q1 stays p3/p1.
    EXPECT_NEAR(q[2] / q[0], 0.505 / p[0], 1e-9);
    EXPECT_NEAR(q[3] / q[1], p[3] / p[1], 1e-9);
    // The last running sum divided by the total is the total over itself, so it comes out exactly
    // 1.0.
    EXPECT_EQ(after.bounds.back(), 1.0);
    Type(0, COLUMN_PROBABILITY, QStringLiteral("33"));
    EXPECT_EQ(Cell(0, COLUMN_PROBABILITY), QStringLiteral("33"));
    const FernFigure typed = owner.Figure();

    // Undo and redo give the table back, weights included.
    owner.Undo();
    EXPECT_EQ(Cell(0, COLUMN_PROBABILITY), Shown(100 * p[0]));
    EXPECT_EQ(Cell(2, COLUMN_PROBABILITY), QStringLiteral("50,5"));
    owner.Redo();
    EXPECT_TRUE(SameMaps(owner.Figure(), typed));
    EXPECT_EQ(Cell(0, COLUMN_PROBABILITY), QStringLiteral("33"));

    // The three undos take back, in turn, "33", "50.5" and "0,125", which returns to the starting
    // maps.
    owner.Undo();
    owner.Undo();
    owner.Undo();
    EXPECT_TRUE(SameMaps(CaptureFern(), before));
    EXPECT_EQ(Cell(1, COLUMN_B), Shown(before.maps[1].b));
    EXPECT_EQ(Cell(2, COLUMN_PROBABILITY), Shown(MapWeight(before, 2)));
}

TEST_F(TransformationsTest, ARefusedValueChangesNothingAndSaysWhy) {
    ShowDock();
    FernOwner& owner = AppObjects().Owner();
    // Only the main map draws, so that its probability cannot go to 0.
    FernFigure onlyMain = CaptureFern();
    // With bounds 0, 0, 0, 1 only row 3 has weight, so typing 0 there would leave no map that can
    // be drawn.
    onlyMain.bounds = BoundsFromProbabilities({0, 0, 0, 1});
    ASSERT_TRUE(
        owner.ChangeFigure({StepKind::TableEdit, "test", {}, Redraw::Erase, false}, onlyMain));
    const struct {
        int column;
        const char* text;
        const char* says;
    } cases[] = {
        {COLUMN_A, "abc", "n'est pas un nombre"},
        {COLUMN_E, "1,2.3", "n'est pas un nombre"},
        {COLUMN_C, "inf", "n'est pas un nombre"},
        {COLUMN_F, "1e400", "n'est pas un nombre"},
        {COLUMN_PROBABILITY, "-5", "négative"},
        {COLUMN_PROBABILITY, "0", "Toutes les probabilités seraient nulles"},
    };
    const FernFigure before = CaptureFern();
    const std::string undo = owner.UndoName();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString shown = Cell(3, c.column);
        // Empties the message pane first, so that the text checked afterwards comes from this case
        // alone.
        AppObjects().Notices().Show(QString());
        Type(3, c.column, QString::fromUtf8(c.text));
        EXPECT_TRUE(SameMaps(CaptureFern(), before));
        EXPECT_EQ(owner.UndoName(), undo);
        // A refused value leaves the cell showing what it showed before, and no undo step is
        // added.
        EXPECT_EQ(Cell(3, c.column), shown);
        EXPECT_TRUE(frame->Panes().MessageText().contains(QString::fromUtf8(c.says)))
            << frame->Panes().MessageText().toStdString();
    }
}

TEST_F(TransformationsTest, TheTableFollowsChangesMadeElsewhereAndKeepsATypingInProgress) {
    ShowDock();
    FernOwner& owner = AppObjects().Owner();
    const FernFigure before = CaptureFern();
    // Inserting a map puts the main map in row 4, where its header becomes "A5 (principale)".
    const EditResult added = AddMap(before, 0);
    ASSERT_TRUE(added);
    ASSERT_TRUE(owner.ChangeFigure({StepKind::TableEdit, "ailleurs", {}, Redraw::Erase, false},
                                   *added.figure));
    EXPECT_EQ(table->rowCount(), 5);
    EXPECT_EQ(table->verticalHeaderItem(4)->text(), QStringLiteral("A5 (principale)"));
    EXPECT_EQ(Cell(3, COLUMN_E), Shown(added.figure->maps[3].e));

    // Selection runs both ways: the owner's choice selects the row, and selecting a row sets the
    // owner's map.
    owner.SelectMap(2);
    ASSERT_EQ(table->selectedRanges().size(), 1);
    EXPECT_EQ(table->selectedRanges().first().topRow(), 2);
    table->selectRow(1);
    EXPECT_EQ(owner.SelectedMap(), 1);

    owner.Undo();
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_TRUE(SameMaps(CaptureFern(), before));

    // Hidden, the table waits; shown again, it catches up.
    frame->Action(Ids::ID_VIEW_TRANSFORMATIONS)->trigger();
    owner.Redo();
    ShowDock();
    EXPECT_EQ(table->rowCount(), 5);

    // What is being typed stays while a knob changes the same map, that very number included;
    // the rest of the row follows the knob.
    QLineEdit* editor = OpenEditor(4, COLUMN_D, QStringLiteral("0,3"));
    ASSERT_NE(editor, nullptr);
    FernFigure turned = CaptureFern();
    turned.maps[4].a = 0.25;
    turned.maps[4].d = 0.5;
    ASSERT_TRUE(
        owner.ChangeFigure({StepKind::CellKnob, "le bouton", {}, Redraw::Erase, false}, turned));
    // The a cell follows the knob's step, while the open editor keeps its text even though d was
    // changed too.
    EXPECT_EQ(Cell(4, COLUMN_A), QStringLiteral("0,25"));
    EXPECT_EQ(editor->text(), QStringLiteral("0,3"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // The commit lands on top of the knob's step: d takes the typed 0.3 and a keeps the knob's
    // 0.25.
    EXPECT_EQ(CaptureFern().maps[4].d, 0.3);
    EXPECT_EQ(CaptureFern().maps[4].a, 0.25);
    EXPECT_EQ(Cell(4, COLUMN_D), QStringLiteral("0,3"));
}

TEST_F(TransformationsTest, EachCommandIsOneNamedUndoStep) {
    ShowDock();
    FernOwner& owner = AppObjects().Owner();
    // selected is the row selected before the command and selectedAfter the owner's selection
    // after it (-1 for none); check compares the figures before and after.
    struct Case {
        TransformationsDock::Command command;
        int selected;
        std::string step;
        int selectedAfter;
        std::function<void(const FernFigure& before, const FernFigure& after)> check;
    };
    const Case cases[] = {
        {TransformationsDock::ADD, 1, "l'ajout de A4", 3,
         [](const FernFigure& b, const FernFigure& a) {
             ASSERT_EQ(a.maps.size(), 5u);
             // Adding with row 1 selected inserts the new map just before the main map, at index
             // 3, with half of the selected map's a. The main map moves to index 4.
             EXPECT_EQ(a.maps[3].a, b.maps[1].a / 2);
             EXPECT_EQ(a.maps[4], b.maps[3]);
         }},
        {TransformationsDock::DUPLICATE, 1, "la duplication de A2", 2,
         [](const FernFigure& b, const FernFigure& a) {
             ASSERT_EQ(a.maps.size(), 5u);
             // A duplicate is inserted right after the map it copies.
             EXPECT_EQ(a.maps[2], b.maps[1]);
         }},
        {TransformationsDock::REMOVE, 1, "la suppression de A2", -1,
         [](const FernFigure& b, const FernFigure& a) {
             // Three rows: the zero map that fills the model up to four is not the figure's.
             ASSERT_EQ(a.maps.size(), 3u);
             EXPECT_EQ(a.maps[1], b.maps[2]);
             EXPECT_EQ(a.maps.back(), b.maps.back());
         }},
        {TransformationsDock::MOVE_UP, 2, "le déplacement de A3 vers le haut", 1,
         [](const FernFigure& b, const FernFigure& a) {
             EXPECT_EQ(a.maps[1], b.maps[2]);
             EXPECT_EQ(a.maps[2], b.maps[1]);
         }},
        {TransformationsDock::MOVE_DOWN, 0, "le déplacement de A1 vers le bas", 1,
         [](const FernFigure& b, const FernFigure& a) { EXPECT_EQ(a.maps[1], b.maps[0]); }},
        {TransformationsDock::MAKE_MAIN, 0, "le choix de A1 comme transformation principale", 3,
         [](const FernFigure& b, const FernFigure& a) {
             // The chosen map becomes the last one, and the old main map ends up at index 2.
             EXPECT_EQ(a.maps.back(), b.maps[0]);
             EXPECT_EQ(a.maps[2], b.maps[3]);
         }},
        {TransformationsDock::AREA_PROBABILITIES, -1, "les probabilités selon les aires", -1,
         [](const FernFigure& b, const FernFigure& a) {
             // Only the bounds change here, which is why no row needs to be selected.
             EXPECT_TRUE(a.maps == b.maps);
             EXPECT_NE(a.bounds, b.bounds);
         }},
    };
    // Each case starts from the owner's current figure and undoes itself at the end, so the cases
    // do not depend on one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const FernFigure before = owner.Figure();
        owner.SelectMap(c.selected);
        QAction* action = dock->CommandAction(c.command);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(owner.UndoName(), c.step);
        EXPECT_EQ(owner.SelectedMap(), c.selectedAfter);
        c.check(before, owner.Figure());
        // The table's row count must follow the owner's map count after every command.
        EXPECT_EQ(table->rowCount(), owner.MapCount());
        owner.Undo();
        EXPECT_TRUE(SameMaps(owner.Figure(), before));
    }
}

// Entrée (or a double click) on a swatch opens the colour chooser of that map; the colour
// chosen with OK is one step, and the swatch follows the owner's look.
TEST_F(TransformationsTest, AColourIsChosenOnItsSwatchAsOneStepThatUndoTakesBack) {
    ShowDock();
    FernOwner& owner = AppObjects().Owner();
    const QColor before = table->item(1, TransformationsDock::COLOUR_COLUMN)->background().color();
    EXPECT_EQ(before, DefaultMapColour(1));
    // The timer is queued before the key press. The colour dialog's modal loop runs it, so it
    // answers the dialog from inside keyClick, and the title is written before choose returns.
    const auto choose = [this](const QColor& colour, bool ok) {
        QString title;
        QTimer::singleShot(0, [&title, colour, ok] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            dialog->setCurrentColor(colour);
            if (ok) {
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        table->setFocus();
        table->setCurrentCell(1, TransformationsDock::COLOUR_COLUMN);
        QTest::keyClick(table, Qt::Key_Return);
        return title;
    };

    EXPECT_EQ(choose(QColor(0x12, 0x34, 0x56), false), QStringLiteral("Couleur de A2"));
    // A cancelled chooser adds no step.
    EXPECT_FALSE(owner.CanUndo());
    EXPECT_EQ(choose(QColor(0x12, 0x34, 0x56), true), QStringLiteral("Couleur de A2"));
    // Only map 1's colour changes; map 0 keeps its default.
    EXPECT_EQ(MapRgb(owner.Look(), 1), 0x123456u);
    EXPECT_EQ(MapRgb(owner.Look(), 0), DefaultMapRgb(0));
    EXPECT_EQ(table->item(1, TransformationsDock::COLOUR_COLUMN)->background().color(),
              QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(owner.UndoName(), "la couleur de A2");
    EXPECT_TRUE(frame->isWindowModified());

    owner.Undo();
    // Undo brings back the default look and clears the window's modified mark.
    EXPECT_EQ(owner.Look(), FernLook{});
    EXPECT_EQ(table->item(1, TransformationsDock::COLOUR_COLUMN)->background().color(), before);
    EXPECT_FALSE(frame->isWindowModified());
}

// The table's edits start from the owner's figure: typed values and commands keep the look, and
// each colour stays with its map in the table.
TEST_F(TransformationsTest, EditsKeepTheLookAndEachColourStaysWithItsMap) {
    ShowDock();
    FernOwner& owner = AppObjects().Owner();
    FernLook look;
    // Colours 1 to 4 make it possible to see which map each colour ends up with after moves and
    // removals.
    look.colours = {0x000001, 0x000002, 0x000003, 0x000004};
    look.tone = {0x000000, 2.0, 1.5, 0.25};
    look.targetQuality = 4000;
    ASSERT_TRUE(owner.ChangeLook(
        {StepKind::RenderSettings, "les réglages du rendu", {}, Redraw::Erase, false}, look));

    Type(1, COLUMN_B, QStringLiteral("0,125"));
    EXPECT_EQ(owner.UndoName(), "la modification de A2.b");
    EXPECT_EQ(owner.Look(), look);

    owner.SelectMap(2);
    dock->Run(TransformationsDock::MOVE_UP);
    // Moving row 2 up swaps A2 and A3 along with their colours, so they read 1, 3, 2, 4. The
    // swatch in row 1 then shows colour 3 as an opaque colour.
    EXPECT_EQ(MapColours(owner.Look(), 4), (std::vector<std::uint32_t>{1, 3, 2, 4}));
    EXPECT_EQ(owner.Look().tone, look.tone);
    EXPECT_EQ(table->item(1, TransformationsDock::COLOUR_COLUMN)->background().color(),
              QColor::fromRgb(0xFF000003));

    owner.SelectMap(0);
    dock->Run(TransformationsDock::REMOVE);
    // Removing row 0 drops its colour too, leaving 3, 2, 4.
    EXPECT_EQ(MapColours(owner.Figure().look, 3), (std::vector<std::uint32_t>{3, 2, 4}));
    EXPECT_EQ(table->item(2, TransformationsDock::COLOUR_COLUMN)->background().color(),
              QColor::fromRgb(0xFF000004));
}

TEST_F(TransformationsTest, CommandsThatDoNotApplyAreGreyed) {
    ShowDock();
    FernOwner& owner = AppObjects().Owner();
    const auto enabled = [this] {
        std::vector<bool> states;
        // The states are listed in Command order, from 0 to COMMANDS - 1, and are compared to the
        // list given in the comment below.
        for (int k = 0; k < TransformationsDock::COMMANDS; ++k) {
            states.push_back(
                dock->CommandAction(static_cast<TransformationsDock::Command>(k))->isEnabled());
        }
        return states;
    };
    // Ajouter, Dupliquer, Supprimer, Monter, Descendre, principale, aires.
    owner.SelectMap(-1);
    // With no row selected, only Add and the area probabilities apply.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false, false, false, true}));
    owner.SelectMap(0);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false, true, true, true}));
    owner.SelectMap(2);
    // Row 2 can't move down because row 3 is the main map.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, false, true, true}));
    owner.SelectMap(3);
    // The main map can't be moved or made main.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false, false, false, true}));

    FernFigure full = CaptureFern();
    // Map 0 is duplicated until the figure reaches MAX_MAPS, at which point Add and Duplicate turn
    // grey.
    while (static_cast<int>(full.maps.size()) < MAX_MAPS) {
        full = *DuplicateMap(full, 0).figure;
    }
    ASSERT_TRUE(owner.ChangeFigure({StepKind::TableEdit, "plein", {}, Redraw::Erase, false}, full));
    owner.SelectMap(0);
    EXPECT_FALSE(dock->CommandAction(TransformationsDock::ADD)->isEnabled());
    EXPECT_FALSE(dock->CommandAction(TransformationsDock::DUPLICATE)->isEnabled());
    EXPECT_EQ(table->rowCount(), MAX_MAPS);
}

TEST_F(TransformationsTest, TheWheelStepsACellAsOneUndoStepShiftFiner) {
    ShowDock();
    FernOwner& owner = AppObjects().Owner();
    FernFigure start = CaptureFern();
    start.maps[1].e = 2.5;
    start.maps[2].a = 0.69;
    ASSERT_TRUE(
        owner.ChangeFigure({StepKind::TableEdit, "départ", {}, Redraw::Erase, false}, start));
    const std::string undo = owner.UndoName();

    // Steps of about 1% of the value.
    Wheel(1, COLUMN_E, 120);
    Wheel(1, COLUMN_E, 240);
    EXPECT_EQ(CaptureFern().maps[1].e, 2.56);
    Wheel(1, COLUMN_E, -120, Qt::ShiftModifier);
    EXPECT_EQ(CaptureFern().maps[1].e, 2.558);
    EXPECT_EQ(Cell(1, COLUMN_E), QStringLiteral("2,558"));
    // A burst of one cell is one step.
    EXPECT_EQ(owner.UndoName(), "la modification de A2.e");
    // One Undo takes the whole burst back, leaving the "départ" step as the last one.
    owner.Undo();
    EXPECT_TRUE(SameMaps(CaptureFern(), start));
    EXPECT_EQ(owner.UndoName(), undo);

    Wheel(2, COLUMN_A, 120);
    // At 0.69 one notch adds 0.005.
    EXPECT_EQ(CaptureFern().maps[2].a, 0.695);
}

TEST_F(TransformationsTest, ANumberCellOffersMidiLearningAndSoftTakeover) {
    ShowDock();
    // The dock only emits requests; the MIDI side handles them.
    QSignalSpy learn(dock, &TransformationsDock::learnCellRequested);
    QSignalSpy soft(dock, &TransformationsDock::softTakeoverRequested);
    const auto find = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    };
    // A context menu on a number cell. The caller deletes it, as done below.
    QMenu* menu = dock->MakeContextMenu(1, COLUMN_C);
    QAction* learnItem = find(menu, QStringLiteral("Associer un contrôleur MIDI"));
    QAction* softItem = find(menu, QStringLiteral("Reprise en douceur"));
    ASSERT_NE(learnItem, nullptr);
    ASSERT_NE(softItem, nullptr);
    EXPECT_NE(find(menu, QStringLiteral("Faire la transformation principale")), nullptr);
    // The knobs' side asks for the range first; cancelled, nothing waits for a knob.
    QTimer::singleShot(0, [] {
        if (auto* ask = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ask->reject();
        }
    });
    learnItem->trigger();
    EXPECT_FALSE(frame->MidiLearner()->Awaiting());
    softItem->trigger();
    // The request is emitted even though the range question was cancelled.
    ASSERT_EQ(learn.size(), 1);
    EXPECT_EQ(learn.at(0), (QList<QVariant>{1, COLUMN_C}));
    ASSERT_EQ(soft.size(), 1);
    // The soft takeover request carries the cell and true.
    EXPECT_EQ(soft.at(0), (QList<QVariant>{1, COLUMN_C, true}));
    delete menu;

    // Column -1 stands for the row header: it offers commands such as Supprimer but no MIDI items.
    QMenu* header = dock->MakeContextMenu(1, -1);
    EXPECT_EQ(find(header, QStringLiteral("Associer un contrôleur MIDI")), nullptr);
    EXPECT_NE(find(header, QStringLiteral("Supprimer")), nullptr);
    delete header;
}

TEST_F(TransformationsTest, TheDockComesBackWhereItWasLeftAndBadSettingsDoNoHarm) {
    ShowDock();
    // Moves the dock to the left before ExitInstance, so that its place is stored in the settings.
    frame->addDockWidget(Qt::LeftDockWidgetArea, dock);
    app->ExitInstance();
    Start();
    EXPECT_FALSE(dock->isHidden());
    EXPECT_EQ(frame->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(frame->Action(Ids::ID_VIEW_TRANSFORMATIONS)->isChecked());
    EXPECT_TRUE(frame->View()->HandlesShown());

    {
        // The QSettings object is in its own block so that it is destroyed before Start, which
        // reads the values back.
        QSettings settings;
        settings.setValue(QStringLiteral("Transformations/Visible"), QStringLiteral("peut-être"));
        settings.setValue(QStringLiteral("Transformations/Area"), 77);
        settings.setValue(QStringLiteral("Transformations/Floating"), true);
        settings.setValue(QStringLiteral("Transformations/Geometry"), QStringLiteral("n'importe"));
    }
    Start();
    // With an unreadable visibility, an unknown area and unreadable geometry, the dock falls back
    // to the right area and is not floating, even though Floating is stored as true.
    EXPECT_EQ(frame->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    EXPECT_FALSE(dock->isFloating());
}

// A figure of fewer than four maps: the zero maps that fill the model are not shown, saved or
// given a probability.
TEST_F(TransformationsTest, OnlyTheFiguresOwnMapsAreShownSavedAndWeighted) {
    ShowDock();
    FernOwner& owner = AppObjects().Owner();
    // Each line of the file holds the six coefficients and the weight of one map.
    const IfsReadResult read = ReadIfs(
        "trois {\n"
        "  .5 0 0 .5 0 0 1\n"
        "  .5 0 0 .5 .5 0 1\n"
        "  .5 0 0 .5 .25 .5 1\n"
        "}\n");
    ASSERT_EQ(read.kind, IfsReadResult::Kind::Figure);
    ASSERT_TRUE(owner.Load(read.figure, StepKind::Open, "l'ouverture de trois"));
    // The model still holds four maps, the fourth being a zero map, while the table and the owner
    // count three.
    EXPECT_EQ(FernMapCount(), 4);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->verticalHeaderItem(2)->text(), QStringLiteral("A3 (principale)"));
    EXPECT_EQ(owner.MapCount(), 3);

    owner.SelectMap(-1);
    dock->Run(TransformationsDock::AREA_PROBABILITIES);
    EXPECT_EQ(table->rowCount(), 3);
    // The zero map keeps probability 0: its bound is the one before it.
    const FernFigure model = CaptureFern();
    // The zero map sits at model index 2, before the main map; it has a zero probability because
    // its bound equals the one before it.
    EXPECT_EQ(model.maps[2], AffineMap{});
    EXPECT_EQ(model.bounds[2], model.bounds[1]);
    EXPECT_EQ(MapProbabilities(model)[2], 0.0);

    // Removing one of four maps leaves three rows, and the file three rows.
    owner.Reset();
    owner.SelectMap(0);
    dock->Run(TransformationsDock::REMOVE);
    EXPECT_EQ(table->rowCount(), 3);
    // Writing and reading back gives three maps, with no zero map added.
    const std::string text = WriteIfs(owner.Figure(), "f");
    const IfsReadResult back = ReadIfs(text);
    ASSERT_EQ(back.kind, IfsReadResult::Kind::Figure);
    EXPECT_EQ(back.figure.maps.size(), 3u);
    EXPECT_TRUE(SameMaps(back.figure, owner.Figure()));
}

// Cells show six significant digits, their editor the whole value; the columns keep their width
// while a cell is stepped.
TEST_F(TransformationsTest, CellsShowSixDigitsAndTheColumnsStandStill) {
    ShowDock();
    FernOwner& owner = AppObjects().Owner();
    FernFigure start = owner.Figure();
    start.maps[1].e = 1.0 / 3;
    start.maps[2].f = 0.7;
    ASSERT_TRUE(
        owner.ChangeFigure({StepKind::TableEdit, "départ", {}, Redraw::Erase, false}, start));
    EXPECT_EQ(Cell(1, COLUMN_E), QStringLiteral("0,333333"));
    table->setCurrentCell(1, COLUMN_E);
    table->editItem(table->item(1, COLUMN_E));
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(1, COLUMN_E)));
    ASSERT_NE(editor, nullptr);
    // The editor shows the whole value (16 digits after the comma here), not the cell's six
    // digits.
    EXPECT_EQ(editor->text(), QStringLiteral("0,3333333333333333"));
    // Committed as it opened, it changes nothing.
    const std::string undo = owner.UndoName();
    // Committing the editor unchanged adds no step and keeps exactly 1/3.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(owner.UndoName(), undo);
    EXPECT_EQ(CaptureFern().maps[1].e, 1.0 / 3);

    std::vector<int> widths;
    // Records the widths of every column up to and including the colour swatch.
    for (int column = 0; column <= TransformationsDock::COLOUR_COLUMN; ++column) {
        widths.push_back(table->columnWidth(column));
    }
    // These deltas step f from 0.7 up and down, which changes how many digits the cell shows.
    for (int delta : {-120, 120, 120, -240, -120}) {
        Wheel(2, COLUMN_F, delta);
        for (int column = 0; column <= TransformationsDock::COLOUR_COLUMN; ++column) {
            EXPECT_EQ(table->columnWidth(column), widths[static_cast<std::size_t>(column)])
                << "column " << column << " at " << Cell(2, COLUMN_F).toStdString();
        }
    }
}

// The dock shown at start-up, as the settings left it, takes at most a third of the window.
TEST_F(TransformationsTest, TheDockTakesAtMostAThirdOfTheWindow) {
    ShowDock();
    // A restart with the dock left shown in the settings, followed by a real show, so that the
    // layout is done.
    app->ExitInstance();
    Start();
    frame->show();
    QApplication::processEvents();
    ASSERT_TRUE(dock->isVisible());
    EXPECT_GT(dock->width(), 0);
    // Integer division: for a frame 1000 pixels wide, the dock may be at most 333 pixels wide.
    EXPECT_LE(dock->width(), frame->width() / 3);
}

}  // namespace
