// Affichage › Rendu › Réglages...: the density settings, set live through the fern's owner.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <cstdint>
#include <optional>

#include "CMainFrame.h"
#include "CRenderSettingsDlg.h"
#include "CVandrelApp.h"
#include "FernOwner.h"
#include "ResourceIds.h"
#include "TestApp.h"

namespace {

using Dlg = CRenderSettingsDlg;

// The program started afresh, a second between any two changes of the fern so that only an
// open gesture joins them into one step.
class RenderSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        app = static_cast<CVandrelApp*>(qApp);
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        owner = &AppObjects().Owner();
        owner->SetClock([this] { return now += 1000; });
        QApplication::processEvents();
    }

    void TearDown() override {
        if (frame != nullptr) {
            frame->RenderSettings()->hide();
        }
        if (owner != nullptr) {
            owner->SetClock(nullptr);
            owner->EndGesture();
        }
        QSettings().clear();
    }

    Dlg* Open() {
        frame->Action(Ids::ID_VIEW_RENDER_SETTINGS)->trigger();
        QApplication::processEvents();
        return frame->RenderSettings();
    }

    static QPushButton* Button(Dlg* dialog, QDialogButtonBox::StandardButton which) {
        return dialog->findChild<QDialogButtonBox*>()->button(which);
    }

    // The owner of the program SetUp starts.
    FernOwner* owner = nullptr;
    std::int64_t now = 0;
    CVandrelApp* app = nullptr;
    CMainFrame* frame = nullptr;
};

TEST_F(RenderSettingsTest, TheMenuOpensTheDialogOnTheOwnersLook) {
    FernLook look;
    look.tone = {0x000000, 2.0, 3.0, 0.5};
    look.targetQuality = 4000;
    ASSERT_TRUE(owner->ChangeLook(
        {StepKind::RenderSettings, "les réglages du rendu", {}, Redraw::Erase, false}, look));

    Dlg* dialog = Open();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Réglages du rendu"));
    EXPECT_EQ(dialog->Background()->currentText(), QStringLiteral("Noir"));
    EXPECT_EQ(dialog->SpinBox(Dlg::BRIGHTNESS)->value(), 2.0);
    EXPECT_EQ(dialog->SpinBox(Dlg::GAMMA)->value(), 3.0);
    EXPECT_EQ(dialog->SpinBox(Dlg::VIBRANCY)->value(), 0.5);
    EXPECT_EQ(dialog->Slider(Dlg::VIBRANCY)->value(), Dlg::SLIDER_STEPS / 2);
    EXPECT_EQ(dialog->Quality()->value(), 4000);
    EXPECT_EQ(Button(dialog, QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));

    // A background that a file brought, neither white nor black, shows as what it is.
    look.tone.background = 0x102030;
    ASSERT_TRUE(owner->ChangeLook(
        {StepKind::RenderSettings, "le réglage du fond", {}, Redraw::Erase, false}, look));
    EXPECT_EQ(dialog->Background()->currentText(), QStringLiteral("Autre (#102030)"));
    dialog->Background()->setCurrentIndex(0);
    emit dialog->Background()->activated(0);
    EXPECT_EQ(owner->Look().tone.background, 0xFFFFFFu);
    EXPECT_EQ(owner->UndoName(), "le réglage du fond");
}

TEST_F(RenderSettingsTest, ASliderDragIsOneStepAndAnnulerBringsBackTheOpeningLook) {
    Dlg* dialog = Open();
    const FernLook opening = owner->Look();
    QSlider* gamma = dialog->Slider(Dlg::GAMMA);

    // A drag of three moves, a second apart, and the release: the picture follows each move.
    gamma->setSliderDown(true);
    gamma->setSliderPosition(700);
    EXPECT_EQ(owner->Look().tone.gamma, SettingAtPosition(Dlg::GAMMA, 700));
    gamma->setSliderPosition(800);
    gamma->setSliderPosition(900);
    gamma->setSliderDown(false);
    const double dragged = SettingAtPosition(Dlg::GAMMA, 900);
    EXPECT_EQ(owner->Look().tone.gamma, dragged);
    EXPECT_EQ(dialog->SpinBox(Dlg::GAMMA)->value(), dragged);
    EXPECT_EQ(owner->UndoName(), "le réglage du gamma");
    owner->Undo();
    EXPECT_EQ(owner->Look(), opening);
    EXPECT_FALSE(owner->CanUndo());
    EXPECT_EQ(gamma->value(), SliderPositionFor(Dlg::GAMMA, opening.tone.gamma));
    owner->Redo();
    EXPECT_EQ(owner->Look().tone.gamma, dragged);

    dialog->SpinBox(Dlg::BRIGHTNESS)->setValue(3.5);
    dialog->Quality()->setValue(300);
    EXPECT_EQ(owner->Look().tone.brightness, 3.5);
    EXPECT_EQ(owner->Look().targetQuality, 300);
    EXPECT_EQ(owner->UndoName(), "le réglage de la qualité visée");

    Button(dialog, QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(owner->Look(), opening);
    EXPECT_EQ(owner->UndoName(), "l'annulation des réglages du rendu");
    // Annuler is one step: undoing it gives back all that was set.
    owner->Undo();
    EXPECT_EQ(owner->Look().tone.gamma, dragged);
    EXPECT_EQ(owner->Look().targetQuality, 300);
}

TEST_F(RenderSettingsTest, TheDialogFollowsUndoAndOKKeepsWhatWasSet) {
    Dlg* dialog = Open();
    dialog->SpinBox(Dlg::VIBRANCY)->setValue(0.25);
    EXPECT_EQ(owner->Look().tone.vibrancy, 0.25);
    EXPECT_EQ(dialog->Slider(Dlg::VIBRANCY)->value(), Dlg::SLIDER_STEPS / 4);
    QTest::keyClick(dialog->Slider(Dlg::VIBRANCY), Qt::Key_Right);
    EXPECT_EQ(owner->Look().tone.vibrancy, 0.251);

    owner->Undo();
    EXPECT_EQ(dialog->SpinBox(Dlg::VIBRANCY)->value(), 0.25);
    owner->Undo();
    EXPECT_EQ(dialog->SpinBox(Dlg::VIBRANCY)->value(), FernLook{}.tone.vibrancy);
    EXPECT_EQ(dialog->Slider(Dlg::VIBRANCY)->value(), Dlg::SLIDER_STEPS);
    owner->Redo();

    Button(dialog, QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(owner->Look().tone.vibrancy, 0.25);
    EXPECT_TRUE(frame->isWindowModified());
}

// Each label's "&" letter is a shortcut to its control, the three sliders have one length, and
// the dialog opens beside the main window, off the picture.
TEST_F(RenderSettingsTest, LabelsHaveShortcutsSlidersLineUpAndTheDialogOpensBesideThePicture) {
    frame->showNormal();
    frame->setGeometry(20, 40, 300, 250);
    QApplication::processEvents();
    Dlg* dialog = Open();

    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_TRUE(label->text().contains(QLatin1Char('&')));
        EXPECT_NE(label->buddy(), nullptr);
    }
    QApplication::setActiveWindow(dialog);
    QTest::keyClick(dialog, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->Slider(Dlg::GAMMA));
    QTest::keyClick(dialog, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->Slider(Dlg::BRIGHTNESS));

    const int length = dialog->Slider(Dlg::BRIGHTNESS)->width();
    EXPECT_EQ(dialog->Slider(Dlg::GAMMA)->width(), length);
    EXPECT_EQ(dialog->Slider(Dlg::VIBRANCY)->width(), length);

    const QWidget* view = frame->centralWidget();
    const QRect picture(view->mapToGlobal(QPoint(0, 0)), view->size());
    EXPECT_FALSE(dialog->frameGeometry().intersects(picture))
        << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();
    EXPECT_FALSE(dialog->frameGeometry().intersects(frame->frameGeometry()));
}

// The window's place: beside the main window on a side with room, or, when the main window
// fills the screen, beside the picture over the rest of the main window.
TEST(RenderSettingsPlace, BesideTheMainWindowOrAtLeastBesideThePicture) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(400, 300);
    struct Case {
        const char* name;
        QRect frame;
        QRect view;
        std::optional<QPoint> place;  // none: anywhere off the picture
    };
    const Case cases[] = {
        {"room on the right", {100, 100, 800, 600}, {110, 150, 780, 500}, QPoint(900, 100)},
        {"room on the left only", {1000, 100, 900, 600}, {1010, 150, 880, 500}, QPoint(600, 100)},
        {"room below only", {0, 0, 1920, 700}, {0, 50, 1920, 600}, QPoint(0, 700)},
        {"maximised, the table on the right", screen, {0, 50, 1400, 1000}, {}},
        {"maximised, the table on the left", screen, {500, 50, 1420, 1000}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed(PlaceBeside(c.frame, c.view, size, screen), size);
        if (c.place) {
            EXPECT_EQ(placed.topLeft(), *c.place) << placed.x() << "," << placed.y();
        }
        EXPECT_FALSE(placed.intersects(c.view)) << placed.x() << "," << placed.y();
        EXPECT_TRUE(screen.contains(placed));
    }
    // Nowhere off the picture: within the screen all the same.
    const QPoint place = PlaceBeside(screen, screen, size, screen);
    EXPECT_TRUE(screen.contains(QRect(place, size)));
}

// Every position of a slider gives a value of its own that shows at that position again, so the
// arrow keys never stick, and the ends are the ends of the range.
TEST(RenderSettingsSliders, EachPositionGivesAValueThatComesBackToIt) {
    const std::pair<Dlg::Setting, std::pair<double, double>> settings[] = {
        {Dlg::BRIGHTNESS, {MIN_BRIGHTNESS, MAX_BRIGHTNESS}},
        {Dlg::GAMMA, {MIN_GAMMA, MAX_GAMMA}},
        {Dlg::VIBRANCY, {MIN_VIBRANCY, MAX_VIBRANCY}},
    };
    for (const auto& [setting, range] : settings) {
        SCOPED_TRACE(setting);
        EXPECT_EQ(SettingAtPosition(setting, 0), range.first);
        EXPECT_EQ(SettingAtPosition(setting, Dlg::SLIDER_STEPS), range.second);
        for (int position = 0; position <= Dlg::SLIDER_STEPS; ++position) {
            ASSERT_EQ(SliderPositionFor(setting, SettingAtPosition(setting, position)), position);
        }
    }
}

}  // namespace
