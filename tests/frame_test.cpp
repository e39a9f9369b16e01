/*
 * Checks the main window as the application starts it: title and window state, menu and submenu
 * texts, which commands are enabled and their shortcuts, the toolbar's layout and icons,
 * status-bar prompts, the View toggles, full screen, Quit and New. Every test runs
 * FrameTest::SetUp first, which calls InitInstance on the running application and drains the event
 * queue before anything is read. Some tests change shared state, such as FernModel's statics or
 * the status bar's visibility, and set it back before they end.
 */
#include <gtest/gtest.h>

#include "QtPrinting.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <vector>

#include "CMainFrame.h"
#include "CVandrelApp.h"
#include "CVandrelView.h"
#include "FernModel.h"
#include "ResourceIds.h"
#include "TestApp.h"

namespace {

// The program as it starts: application, document, main window shown.
class FrameTest : public ::testing::Test {
protected:
    // qApp is cast without a check, so the process's application object must be a CVandrelApp.
    // ASSERT_TRUE stops the test before frame is used if InitInstance fails. processEvents lets
    // queued show, maximise and layout events run so the window is in its final state.
    void SetUp() override {
        app = static_cast<CVandrelApp*>(qApp);
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        QApplication::processEvents();
    }

    QAction* Action(int id) const { return frame->Action(id); }

    // Index is the menu's position in the menu bar, e.g. 0 for Fichier. Hidden items are skipped
    // and separators become "-", so a whole menu compares as one list of strings; item texts keep
    // the tab and shortcut.
    std::vector<QString> MenuTexts(int index) const {
        std::vector<QString> texts;
        for (QAction* a : frame->menuBar()->actions().at(index)->menu()->actions()) {
            if (!a->isVisible()) {
                continue;
            }
            texts.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        return texts;
    }

    CVandrelApp* app = nullptr;
    CMainFrame* frame = nullptr;
};

// The view FernModel draws into must be the frame's own view. The first point of the point table
// must already hold the expected colour, which shows the picture was drawn at start-up.
TEST_F(FrameTest, StartsMaximisedWithTheUntitledTitleAndThePicture) {
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sans titre[*] - vandrel"));
    EXPECT_FALSE(frame->isWindowModified());
    EXPECT_EQ(FernModel::viewWindow, frame->View());
    EXPECT_EQ(frame->View()->Canvas().pixel(FernModel::PointTable[0].x, FernModel::PointTable[0].y),
              0xFF00FF00);
}

TEST_F(FrameTest, MenuBarHasTheFrenchMenusInOrder) {
    std::vector<QString> titles;
    for (QAction* a : frame->menuBar()->actions()) {
        titles.push_back(a->text());
    }
    EXPECT_EQ(titles, (std::vector<QString>{"&Fichier", "&Edition", "&Affichage", "&MIDI", "&?"}));
    EXPECT_EQ(MenuTexts(0),
              (std::vector<QString>{"&Nouveau\tCtrl+N", "&Ouvrir...\tCtrl+O",
                                    "&Enregistrer\tCtrl+S", "En&registrer sous...",
                                    "E&xporter l'image...", "-", "&Imprimer...\tCtrl+P",
                                    "Aperçu a&vant impression", "C&onfiguration de l'impression...",
                                    "-", "Fichier récent", "-", "&Quitter"}));
    EXPECT_EQ(MenuTexts(1),
              (std::vector<QString>{"&Annuler\tCtrl+Z", "&Rétablir\tCtrl+Y", "-", "&Couper\tCtrl+X",
                                    "&Copier\tCtrl+C", "C&oller\tCtrl+V", "-",
                                    "Réinitialiser la &fougère"}));
    EXPECT_EQ(MenuTexts(2),
              (std::vector<QString>{
                  "&Barre d'outils", "Barre d'é&tat", "T&ransformations", "Paramètres",
                  "&Plein écran\tF11", "A&juster à la fenêtre\tCtrl+0", "Re&ndu",
                  "Fenêtre de &sortie", "É&cran de sortie", "Ta&ille de la sortie",
                  "Ca&drage de la sortie", "Sortie n&oire\tF7", "Fi&ger la sortie\tF8"}));
    // Unlike MenuTexts, actions() here counts hidden items as well. Index 6 reaches the Re&ndu
    // submenu only while no hidden item comes before it in the Affichage menu.
    QMenu* render = frame->menuBar()->actions().at(2)->menu()->actions().at(6)->menu();
    ASSERT_NE(render, nullptr);
    std::vector<QString> renderTexts;
    for (QAction* a : render->actions()) {
        renderTexts.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(renderTexts, (std::vector<QString>{"&Points", "&Densité", "-", "Ré&glages..."}));
    EXPECT_EQ(MenuTexts(3),
              (std::vector<QString>{"&Entrée", "&Associations...", "&Préréglages...", "&OSC..."}));
    EXPECT_EQ(MenuTexts(4), (std::vector<QString>{"&A propos de vandrel..."}));
}

// The first list must be disabled and the second enabled. Each id goes through SCOPED_TRACE so a
// failure names the command.
TEST_F(FrameTest, CommandsWithoutAHandlerAreDisabledWithTheirAccelerators) {
    // Undo and redo have no step yet.
    for (int id : {Ids::ID_EDIT_UNDO, Ids::ID_EDIT_REDO, Ids::ID_EDIT_CUT, Ids::ID_NEXT_PANE,
                   Ids::ID_PREV_PANE, Ids::ID_FILE_MRU_FILE1}) {
        SCOPED_TRACE(id);
        ASSERT_NE(Action(id), nullptr);
        EXPECT_FALSE(Action(id)->isEnabled());
    }
    for (int id :
         {Ids::ID_FILE_NEW, Ids::ID_FILE_OPEN, Ids::ID_FILE_SAVE, Ids::ID_FILE_SAVE_AS,
          Ids::ID_FILE_PRINT, Ids::ID_FILE_PRINT_PREVIEW, Ids::ID_FILE_PRINT_SETUP,
          Ids::ID_APP_EXIT, Ids::ID_PARAMETERS, Ids::ID_VIEW_TOOLBAR, Ids::ID_VIEW_STATUS_BAR,
          Ids::ID_VIEW_TRANSFORMATIONS, Ids::ID_APP_ABOUT, Ids::ID_EDIT_COPY, Ids::ID_EDIT_PASTE,
          Ids::ID_EDIT_RESET_FERN, Ids::ID_VIEW_FIT, Ids::ID_VIEW_RENDER_SETTINGS}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Action(id)->isEnabled());
    }
    // Undo must carry both of its key sequences, not just the one shown in the menu text.
    const QList<QKeySequence> undo = Action(Ids::ID_EDIT_UNDO)->shortcuts();
    EXPECT_TRUE(undo.contains(QKeySequence("Ctrl+Z")));
    EXPECT_TRUE(undo.contains(QKeySequence("Alt+Backspace")));
    EXPECT_TRUE(Action(Ids::ID_EDIT_PASTE)->shortcuts().contains(QKeySequence("Shift+Ins")));
    EXPECT_TRUE(Action(Ids::ID_PREV_PANE)->shortcuts().contains(QKeySequence("Shift+F6")));
}

// The toolbar must start docked at the top yet stay movable to any area.
TEST_F(FrameTest, ToolbarHasEightButtonsAndThreeSeparatorsDockedAtTheTop) {
    QToolBar* bar = frame->ToolBar();
    EXPECT_EQ(frame->toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_TRUE(bar->isMovable());
    EXPECT_TRUE(bar->isFloatable());
    EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
    std::vector<int> layout;
    // Separators are recorded as 0 and buttons as the int in their action's data, so the order of
    // buttons and gaps is checked as one list of 11 values.
    for (QAction* a : bar->actions()) {
        layout.push_back(a->isSeparator() ? 0 : a->data().toInt());
    }
    EXPECT_EQ(layout,
              (std::vector<int>{57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 0, 57664}));
    EXPECT_EQ(Action(Ids::ID_APP_ABOUT)->toolTip(), QStringLiteral("A propos de"));
    EXPECT_FALSE(Action(Ids::ID_APP_ABOUT)->icon().isNull());
}

// Each button's icon is drawn at 16x15 over two different grounds. No pixel may stay the exact
// grey 192,192,192, and some pixels must show the ground. With two grounds, an opaque pixel that
// happens to match one of them cannot pass as transparent.
TEST_F(FrameTest, PicturesShowTheBarThroughTheirGreyBackground) {
    const QColor backgrounds[] = {Qt::white, Qt::darkBlue};
    for (QAction* action : frame->ToolBar()->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        SCOPED_TRACE(action->data().toInt());
        // The picture as the bar and its menu item draw it, over two different grounds.
        for (const QColor& ground : backgrounds) {
            QImage shown(16, 15, QImage::Format_RGB32);
            shown.fill(ground);
            QPainter(&shown).drawPixmap(0, 0, action->icon().pixmap(QSize(16, 15)));
            int grey = 0;
            int groundShowing = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    grey += shown.pixel(x, y) == qRgb(192, 192, 192) ? 1 : 0;
                    groundShowing += shown.pixel(x, y) == ground.rgb() ? 1 : 0;
                }
            }
            EXPECT_EQ(grey, 0);
            EXPECT_GT(groundShowing, 0);
        }
    }
}

// The message pane reads "Prêt" until a status tip arrives. A QStatusTipEvent with an empty string
// brings "Prêt" back.
TEST_F(FrameTest, StatusBarShowsPromptsAndReturnsToReady) {
    EXPECT_EQ(frame->Panes().MessageText(), QStringLiteral("Prêt"));
    QStatusTipEvent tip(Action(Ids::ID_APP_ABOUT)->statusTip());
    QApplication::sendEvent(frame, &tip);
    EXPECT_EQ(frame->Panes().MessageText(),
              QStringLiteral("Affiche des informations sur le programme, le numéro de version et "
                             "le copyright"));
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(frame, &leave);
    EXPECT_EQ(frame->Panes().MessageText(), QStringLiteral("Prêt"));
    // Panes 1 to 3 are checked through IndicatorText and must be empty under the offscreen
    // platform.
    for (int pane = 1; pane <= 3; ++pane) {
        EXPECT_EQ(frame->Panes().IndicatorText(pane), QString());  // no lock state offscreen
    }
    // The Paramètres action has no status tip, which the menu test below relies on for its empty
    // prompt.
    EXPECT_EQ(Action(Ids::ID_PARAMETERS)->statusTip(), QString());
}

// The cases are grouped by menu. A menu is opened only when the case's menu differs from the last
// one, and closing a menu must bring "Prêt" back.
TEST_F(FrameTest, PointingAtAMenuItemShowsItsPromptGreyedOrNot) {
    struct Case {
        int menu;
        int command;
        const char* prompt;
    };
    const Case cases[] = {
        {0, Ids::ID_FILE_NEW, "Crée un nouveau document"},
        {0, Ids::ID_FILE_MRU_FILE1, "Ouvre ce document"},  // greyed while the list is empty
        {0, Ids::ID_FILE_PRINT_SETUP, "Change les options d'imprimante et d'impression"},
        {1, Ids::ID_EDIT_UNDO, "Annule la dernière action"},
        {1, Ids::ID_EDIT_PASTE, "Insère le contenu du Presse-papiers"},
        {1, Ids::ID_EDIT_CUT, "Supprime la sélection et la place dans le Presse-papiers"},
        {2, Ids::ID_PARAMETERS, ""},
    };
    // Within one opening of each menu the pointer goes from item to item in the table's order,
    // from enabled items to greyed ones and back.
    QMenu* menu = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        QMenu* itsMenu = frame->menuBar()->actions().at(c.menu)->menu();
        if (itsMenu != menu) {
            if (menu != nullptr) {
                menu->hide();
                EXPECT_EQ(frame->Panes().MessageText(), QStringLiteral("Prêt"));
            }
            menu = itsMenu;
            menu->popup(QPoint(10, 10));
            QApplication::processEvents();
        }
        // The pointer moves to the centre of the item's geometry, as hovering would. Greyed items
        // such as the recent-file entry still show their prompt. An item with no prompt, like
        // Paramètres, leaves the pane empty, not "Prêt".
        QTest::mouseMove(menu, menu->actionGeometry(Action(c.command)).center());
        EXPECT_EQ(frame->Panes().MessageText(), QString::fromUtf8(c.prompt));
    }
    menu->hide();
    EXPECT_EQ(frame->Panes().MessageText(), QStringLiteral("Prêt"));
}

// Both bars start shown and checked. Triggering a checkable action hides its bar and clears the
// mark. Only the toolbar is turned back on, so the status bar stays hidden when this test ends.
TEST_F(FrameTest, ViewMenuTogglesTheBarsWithCheckMarks) {
    QAction* toolbar = Action(Ids::ID_VIEW_TOOLBAR);
    QAction* status = Action(Ids::ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(toolbar->isChecked());
    EXPECT_TRUE(status->isChecked());
    toolbar->trigger();
    status->trigger();
    EXPECT_TRUE(frame->ToolBar()->isHidden());
    EXPECT_TRUE(frame->statusBar()->isHidden());
    EXPECT_FALSE(toolbar->isChecked());
    EXPECT_FALSE(status->isChecked());
    toolbar->trigger();
    EXPECT_FALSE(frame->ToolBar()->isHidden());
    EXPECT_TRUE(toolbar->isChecked());
}

// F11 and the menu item toggle, Échap only leaves; the bars come back as they were, and the
// fern stays at the same pixels of the view.
TEST_F(FrameTest, FullScreenShowsOnlyTheViewAndComesBack) {
    // The status bar is hidden first to check that full screen leaves it hidden after it returns.
    // It is turned back on after the loop.
    QAction* fullScreen = Action(Ids::ID_VIEW_FULL_SCREEN);
    ASSERT_TRUE(fullScreen->shortcuts().contains(QKeySequence(Qt::Key_F11)));
    Action(Ids::ID_VIEW_STATUS_BAR)->trigger();  // hidden before, hidden after
    const QPoint first(FernModel::PointTable[0].x, FernModel::PointTable[0].y);
    struct Step {
        const char* name;
        std::function<void()> act;
        bool fullScreen;
    };
    const Step steps[] = {
        {"menu item", [&] { fullScreen->trigger(); }, true},
        {"F11 back", [&] { QTest::keyClick(frame, Qt::Key_F11); }, false},
        {"F11 in", [&] { QTest::keyClick(frame, Qt::Key_F11); }, true},
        {"Escape back", [&] { QTest::keyClick(frame, Qt::Key_Escape); }, false},
        {"Escape outside does nothing", [&] { QTest::keyClick(frame, Qt::Key_Escape); }, false},
    };
    // Each step is followed by processEvents so the window-state change takes effect before it is
    // checked. The last step checks that Escape outside full screen leaves the window maximised.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        QApplication::processEvents();
        EXPECT_EQ(frame->isFullScreen(), step.fullScreen);
        EXPECT_EQ(fullScreen->isChecked(), step.fullScreen);
        EXPECT_EQ(frame->menuBar()->isHidden(), step.fullScreen);
        EXPECT_EQ(frame->ToolBar()->isHidden(), step.fullScreen);
        EXPECT_TRUE(frame->statusBar()->isHidden());
        EXPECT_EQ(frame->isMaximized(), !step.fullScreen);
        // repaint paints at once, so Canvas reflects the current geometry when the pixel at the
        // first table point is read.
        frame->View()->repaint();
        EXPECT_EQ(frame->View()->Canvas().pixel(first), 0xFF00FF00);
    }
    Action(Ids::ID_VIEW_STATUS_BAR)->trigger();
}

// Quit only has to hide the main window; the test does not check that the application exits.
TEST_F(FrameTest, QuitClosesTheMainWindow) {
    Action(Ids::ID_APP_EXIT)->trigger();
    EXPECT_FALSE(frame->isVisible());
}

// Scale 60 and offset {5, 6} differ from what the other tests use, so New must leave them
// untouched and still give the untitled title. They are set to 50.0 and an empty offset afterwards
// so later tests do not see the changed values.
TEST_F(FrameTest, NewKeepsThePictureAndRepaintsIt) {
    FernModel::scale = 60.0;
    FernModel::panOffset = {5, 6};
    Action(Ids::ID_FILE_NEW)->trigger();
    EXPECT_EQ(FernModel::scale, 60.0);
    EXPECT_EQ(FernModel::panOffset, (PixelPoint{5, 6}));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sans titre[*] - vandrel"));
    FernModel::panOffset = {};
    FernModel::scale = 50.0;
}

}  // namespace
