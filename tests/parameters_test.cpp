/*
 * Tests the parameters dialog that the view's ID_PARAMETERS command opens modally. Four live
 * sliders (1002–1005) each shift one cell of A4 by (position − 50) / 500 and write the cell into
 * an edit box. The sliders from 1006 to 1022 change no cell. The fixture builds an owner widget
 * with a view and snapshots A4 so that Moved measures only what a test changed. It also captures
 * message boxes instead of showing them. RunOpen runs each check inside the dialog's modal loop,
 * and the other tests cover text formatting, OK's validation, repainting, modality and the
 * dialog's single lifetime across views.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "CParametersDlg.h"
#include "CVandrelView.h"
#include "DialogTemplates.h"
#include "FernModel.h"
#include "Messages.h"
#include "ResourceIds.h"
#include "TestDialogs.h"
#include "ViewHarness.h"

using namespace FernModel;

namespace {

using ViewHarness::GREEN;
// Each slider move is a couple of additions of numbers below 1, so a few units in the last
// place of 1.
constexpr double CELL_TOLERANCE = 1e-15;

using Dlg = CParametersDlg;

// A cell of the 2×2 matrix A4.m, addressed the same way in `start` and in Moved.
struct Cell {
    int row;
    int column;
};

// A view inside a top-level window that stands in for the main window: the dialog's owner.
class ParametersTest : public ::testing::Test {
protected:
    // The owner widget and the view both get the same 1000×800 size, so the view fills the window
    // the dialog is centred on.
    void SetUp() override {
        scale = 50.0;
        main = std::make_unique<QWidget>();
        main->resize(1000, 800);
        view = ViewHarness::MakeView(program, main.get()).release();
        view->setGeometry(0, 0, 1000, 800);
        main->show();
        Repaint();
        // Offsets persist across openings, so they are cleared here. Otherwise a slider offset
        // left by one test would shift the cells the next test measures.
        ParametersState::sliderOffset = {};
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                start[r][c] = A4.m[r][c];
            }
        }
        // Records each message and its parent instead of showing a box, so tests can count
        // refusals and check which widget owned them.
        TestDialogsOf(program).message = [this](QWidget* parent, const QString& text) {
            messages.push_back(text);
            messageParents.push_back(parent);
        };
    }

    // Resets the pan offset and the dragging flag, which the mouse test changes through the view.
    void TearDown() override {
        main.reset();
        panOffset = {};
        dragging = 0;
    }

    void Repaint() { ViewHarness::Repaint(*view); }

    // Opens the dialog as the "Paramètres" command does and runs `whileOpen` inside its modal
    // loop; closes it afterwards, as the close box does, if it is still open.
    void RunOpen(const std::function<void(Dlg&)>& whileOpen) {
        // OnCmdMsg returns only when the modal dialog closes. A zero-delay timer therefore fires
        // inside its event loop, and `ran` proves the body actually ran there.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            whileOpen(*ParametersState::parametersDialog);
            // Closing here is what lets OnCmdMsg return when the body left the dialog open.
            if (ParametersState::parametersDialog->isVisible()) {
                ParametersState::parametersDialog->close();
            }
        });
        ASSERT_TRUE(view->OnCmdMsg(Ids::ID_PARAMETERS, true));
        EXPECT_TRUE(ran);
        EXPECT_FALSE(ParametersState::parametersDialog->isVisible());
    }

    // Looks a slider up by control id and reports the id if it is missing.
    static QSlider* Slider(const Dlg& dlg, int id) {
        QSlider* slider = dlg.SliderItem(id);
        EXPECT_NE(slider, nullptr) << id;
        return slider;
    }

    // A drag of the thumb to `position`, released there: a move and the release notify.
    static void Drag(QSlider* slider, int position) {
        slider->setSliderDown(true);
        slider->setSliderPosition(position);
        slider->setSliderDown(false);
    }

    // Example: A4[0][0] starts at 0.85 and a drag to 80 makes it 0.91, so Moved returns 0.06.
    double Moved(Cell c) const { return A4.m[c.row][c.column] - start[c.row][c.column]; }

    // How many regenerations brought the generator from `before` to where it is now: each one
    // draws once per point.
    static int RegenerationsSince(FernRandom before) {
        for (int n = 0; n <= 8; ++n) {
            if (before.state == fernRandom.state) {
                return n;
            }
            for (int i = 0; i < pointCount; ++i) {
                before.Next();
            }
        }
        return -1;
    }

    std::vector<QPoint> GreenPixels() const { return ViewHarness::GreenPixels(view->Canvas()); }

    Program program{TestServices()};
    std::unique_ptr<QWidget> main;
    CVandrelView* view = nullptr;
    // Snapshot of A4 taken in SetUp, the baseline for Moved.
    double start[2][2] = {};
    std::vector<QString> messages;
    std::vector<QWidget*> messageParents;
};

// Every control with a nonzero id must sit at its template rectangle converted from dialog units.
// The 16 sliders are ids 1002 to 1022 minus the five edit boxes 1010–1014.
TEST_F(ParametersTest, DialogIsBuiltFromTemplate130) {
    RunOpen([](Dlg& dlg) {
        const Resources::DialogTemplate& t = Resources::ParametersTemplate();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Dialog"));
        EXPECT_EQ(dlg.size(),
                  QSize(dlg.DialogUnitsToPixelsX(t.width), dlg.DialogUnitsToPixelsY(t.height)));
        int sliders = 0;
        for (const Resources::DialogControl& c : t.controls) {
            // Controls with id 0 cannot be looked up by id, so they are skipped.
            if (c.id == 0) {
                continue;
            }
            SCOPED_TRACE(c.id);
            QWidget* item = dlg.GetDlgItem(c.id);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->geometry(),
                      QRect(dlg.DialogUnitsToPixelsX(c.x), dlg.DialogUnitsToPixelsY(c.y),
                            dlg.DialogUnitsToPixelsX(c.width), dlg.DialogUnitsToPixelsY(c.height)));
            if (QSlider* slider = dlg.SliderItem(c.id)) {
                ++sliders;
                EXPECT_EQ(slider->orientation(), Qt::Horizontal);
                EXPECT_EQ(slider->minimum(), 0);
                EXPECT_EQ(slider->maximum(), 100);
                EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
            }
        }
        EXPECT_EQ(sliders, 16);
        EXPECT_EQ(qobject_cast<QPushButton*>(dlg.GetDlgItem(Dlg::IDOK))->text(), "OK");
        EXPECT_EQ(qobject_cast<QPushButton*>(dlg.GetDlgItem(Dlg::IDCANCEL))->text(), "Cancel");
    });
}

TEST_F(ParametersTest, OpeningShowsTheMiddleAndA4_11) {
    // The coefficient box uses the width-10, 5-decimal form: -0.04 shows as "  -0.04000" and 0.85
    // as "   0.85000".
    A4.m[1][1] = -0.04;
    RunOpen([](Dlg& dlg) {
        for (int id = 1002; id <= 1005; ++id) {
            EXPECT_EQ(Slider(dlg, id)->value(), 50) << id;
        }
        EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_POSITION), "50");
        EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_COEFFICIENT), "  -0.04000");
        EXPECT_EQ(dlg.GetDlgItemText(1012), QString());
        EXPECT_EQ(dlg.GetDlgItemText(1014), QString());
    });
    A4.m[1][1] = 0.85;
    RunOpen([](Dlg& dlg) { EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_COEFFICIENT), "   0.85000"); });
}

// End and Home reach the range ends: (100 − 50) / 500 = +0.1 and (0 − 50) / 500 = −0.1. Returning
// to 50 restores the cell exactly, so each move sets the offset rather than adding to it.
TEST_F(ParametersTest, Slider1002MovesA4_00ByUpToATenthEitherWay) {
    RunOpen([this](Dlg& dlg) {
        QSlider* slider = Slider(dlg, Dlg::IDC_SLIDER_A4_00);
        struct Step {
            std::function<void()> move;
            int position;
            double moved;
        };
        const Step steps[] = {
            {[&] { QTest::keyClick(slider, Qt::Key_End); }, 100, 0.1},
            {[&] { QTest::keyClick(slider, Qt::Key_Home); }, 0, -0.1},
            {[&] { Drag(slider, 50); }, 50, 0.0},
            {[&] { Drag(slider, 80); }, 80, 0.06},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.position);
            step.move();
            EXPECT_EQ(slider->value(), step.position);
            EXPECT_NEAR(Moved({0, 0}), step.moved, CELL_TOLERANCE);
            EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_POSITION), QString::number(step.position));
            EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_COEFFICIENT_00),
                      QString::asprintf("%10.5f", A4.m[0][0]));
        }
    });
    // After the dialog closes, the offset still records the last position, (80 − 50) / 500.
    EXPECT_EQ(ParametersState::sliderOffset[0], 0.06);
}

// The slider cases share the position box, and only slider 1002 writes box 1013. Sliders 1003–1005
// all write box 1010.
TEST_F(ParametersTest, EachLiveSliderMovesOnlyItsCellAndWritesItsEditBox) {
    struct Case {
        int slider;
        Cell cell;
        int edit;
    };
    const Case cases[] = {
        {Dlg::IDC_SLIDER_A4_00, {0, 0}, Dlg::IDC_COEFFICIENT_00},
        {Dlg::IDC_SLIDER_A4_01, {0, 1}, Dlg::IDC_COEFFICIENT},
        {Dlg::IDC_SLIDER_A4_10, {1, 0}, Dlg::IDC_COEFFICIENT},
        {Dlg::IDC_SLIDER_A4_11, {1, 1}, Dlg::IDC_COEFFICIENT},
    };
    RunOpen([&](Dlg& dlg) {
        // Positions 60, 70, 80 and 90 shift the four cells by 0.02, 0.04, 0.06 and 0.08. With a
        // start value of 0.85, A4[1][1] ends at 0.93 and A4[0][0] at 0.87.
        int position = 50;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.slider);
            position += 10;
            Drag(Slider(dlg, c.slider), position);
            EXPECT_NEAR(Moved(c.cell), (position - 50) / 500.0, CELL_TOLERANCE);
            EXPECT_EQ(dlg.GetDlgItemText(c.edit),
                      QString::asprintf("%10.5f", A4.m[c.cell.row][c.cell.column]));
            EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_POSITION), QString::number(position));
            for (const Case& other : cases) {
                // Only cases after the current one are checked as unmoved, since the earlier ones
                // were moved on purpose.
                if (&other > &c) {
                    EXPECT_EQ(Moved(other.cell), 0.0) << other.slider;
                }
            }
        }
        // 1003, 1004 and 1005 share 1010; the last one moved, 1005, leaves A4[1][1] there.
        EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_COEFFICIENT), "   0.93000");
        EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_COEFFICIENT_00), "   0.87000");
    });
}

// Counts regenerations through the generator's state, one per slider notification. A drag counts
// each move plus the release, so two moves give 3. Pressing End at the end still notifies once,
// although the value does not change.
TEST_F(ParametersTest, EveryNotificationOfALiveSliderRegeneratesOnce) {
    RunOpen([this](Dlg& dlg) {
        QSlider* slider = Slider(dlg, Dlg::IDC_SLIDER_A4_01);
        auto wheel = [slider](int delta) { ViewHarness::Wheel(*slider, delta, QPointF(5, 5)); };
        struct Input {
            const char* name;
            std::function<void()> act;
            int notifications;
        };
        const Input inputs[] = {
            {"right arrow", [&] { QTest::keyClick(slider, Qt::Key_Right); }, 1},
            {"page up", [&] { QTest::keyClick(slider, Qt::Key_PageUp); }, 1},
            {"wheel", [&] { wheel(120); }, 1},
            {"click on the groove",
             [&] {
                 QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier,
                                   QPoint(2, slider->height() / 2));
             },
             1},
            {"two drag steps and the release",
             [&] {
                 slider->setSliderDown(true);
                 slider->setSliderPosition(30);
                 slider->setSliderPosition(35);
                 slider->setSliderDown(false);
             },
             3},
            {"press and release on the thumb", [&] { Drag(slider, slider->value()); }, 1},
            {"end", [&] { QTest::keyClick(slider, Qt::Key_End); }, 1},
            {"end again, at the end already", [&] { QTest::keyClick(slider, Qt::Key_End); }, 1},
        };
        for (const Input& input : inputs) {
            SCOPED_TRACE(input.name);
            // The state is copied before each input so that RegenerationsSince counts only that
            // input's draws.
            const FernRandom before = fernRandom;
            input.act();
            EXPECT_EQ(RegenerationsSince(before), input.notifications);
            // Whatever the input, the cell follows the slider's position.
            EXPECT_NEAR(Moved({0, 1}), (slider->value() - 50) / 500.0, CELL_TOLERANCE);
            EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_POSITION), QString::number(slider->value()));
        }
        EXPECT_EQ(slider->value(), 100);
    });
}

TEST_F(ParametersTest, SlidersOfRowsA1ToA3DoNothing) {
    RunOpen([this](Dlg& dlg) {
        // A copy of the point table shows afterwards that none of these sliders regenerated the
        // figure.
        const std::vector<PixelPoint> table(PointTable, PointTable + POINT_COUNT);
        for (int id = 1006; id <= 1022; ++id) {
            // Ids 1010–1014 are the edit boxes that sit between the slider ids.
            if (id >= 1010 && id <= 1014) {
                continue;  // the edit boxes
            }
            SCOPED_TRACE(id);
            QSlider* slider = Slider(dlg, id);
            Drag(slider, 90);
            QTest::keyClick(slider, Qt::Key_Home);
            EXPECT_EQ(slider->value(), 0);
        }
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c) {
                EXPECT_EQ(Moved({r, c}), 0.0);
            }
        }
        EXPECT_EQ(std::vector<PixelPoint>(PointTable, PointTable + POINT_COUNT), table);
        EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_POSITION), "50");
    });
    // Dead sliders leave every stored offset at zero.
    EXPECT_EQ(ParametersState::sliderOffset, (std::array<double, 4>{}));
}

// Reopening puts the slider back at 50 but leaves the cell and the offset of 0.06 in place. A drag
// to 60 then sets the offset to 0.02, so the cell ends 0.02 above the start, not 0.08.
TEST_F(ParametersTest, ReopeningShowsTheMiddleButKeepsTheOffsets) {
    RunOpen([](Dlg& dlg) { Drag(Slider(dlg, Dlg::IDC_SLIDER_A4_00), 80); });
    const double afterFirstRun = A4.m[0][0];
    EXPECT_NEAR(Moved({0, 0}), 0.06, CELL_TOLERANCE);

    RunOpen([this, afterFirstRun](Dlg& dlg) {
        QSlider* slider = Slider(dlg, Dlg::IDC_SLIDER_A4_00);
        // Opening neither notifies nor moves a coefficient.
        EXPECT_EQ(slider->value(), 50);
        EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_POSITION), "50");
        EXPECT_EQ(A4.m[0][0], afterFirstRun);
        EXPECT_EQ(ParametersState::sliderOffset[0], 0.06);
        // The next move replaces the 0.06 still in force.
        Drag(slider, 60);
        EXPECT_NEAR(Moved({0, 0}), 0.02, CELL_TOLERANCE);
    });
}

// Each run leaves changes behind: the focus, edit text, dead sliders moved and the dialog moved.
// The next opening must undo all of them. It must also come back to the first run's position and
// keep its vertical centre within 1 pixel of the owner's.
TEST_F(ParametersTest, EveryOpeningStartsAsTheFirstFocusedOnOkAndCentred) {
    const auto sliderIds = [] {
        std::vector<int> ids;
        // Collects the 16 slider ids, skipping the edit boxes 1010–1014.
        for (int id = 1002; id <= 1022; ++id) {
            if (id < 1010 || id > 1014) {
                ids.push_back(id);
            }
        }
        return ids;
    }();
    // The offscreen screen is narrower than the dialog's owner, so the dialog can be centred
    // on it only from top to bottom; across, it is kept on the screen.
    std::optional<QPoint> firstPosition;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        RunOpen([&](Dlg& dlg) {
            EXPECT_EQ(dlg.focusWidget(), dlg.GetDlgItem(CDialog::IDOK));
            EXPECT_LE(
                std::abs(dlg.frameGeometry().center().y() - main->frameGeometry().center().y()), 1);
            // On the first run `firstPosition` is empty and the check compares the position with
            // itself. Later runs compare against the first.
            EXPECT_EQ(dlg.pos(), firstPosition.value_or(dlg.pos()));
            firstPosition = dlg.pos();
            for (int id : sliderIds) {
                EXPECT_EQ(Slider(dlg, id)->value(), 50) << id;
            }
            EXPECT_EQ(dlg.GetDlgItemText(1012), QString());
            EXPECT_EQ(dlg.GetDlgItemText(1014), QString());
            // What a user leaves behind: the focus on a live slider, text in the boxes that
            // nothing reads, sliders that do nothing moved, the dialog moved aside.
            Slider(dlg, Dlg::IDC_SLIDER_A4_01)->setFocus();
            dlg.EditItem(1012)->setText(QStringLiteral("abc"));
            dlg.EditItem(1014)->setText(QStringLiteral("1.5"));
            Drag(Slider(dlg, 1009), 10);
            Drag(Slider(dlg, 1021), 95);
            dlg.move(dlg.pos() + QPoint(130, -70));
        });
    }
}

// Cancel, Escape, the close box and OK all keep the cell at the last dragged offset, e.g. 70 gives
// +0.04. No message appears, so OK accepted the untouched boxes.
TEST_F(ParametersTest, EveryWayOfClosingKeepsTheSliderChanges) {
    struct Case {
        const char* name;
        std::function<void(Dlg&)> close;
        int position;
    };
    const Case cases[] = {
        {"Cancel",
         [](Dlg& dlg) { qobject_cast<QPushButton*>(dlg.GetDlgItem(Dlg::IDCANCEL))->click(); }, 70},
        {"Escape", [](Dlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }, 20},
        {"close box", [](Dlg& dlg) { dlg.close(); }, 95},
        {"OK", [](Dlg& dlg) { qobject_cast<QPushButton*>(dlg.GetDlgItem(Dlg::IDOK))->click(); },
         45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOpen([&](Dlg& dlg) {
            Drag(Slider(dlg, Dlg::IDC_SLIDER_A4_11), c.position);
            c.close(dlg);
            EXPECT_FALSE(dlg.isVisible());
        });
        EXPECT_NEAR(Moved({1, 1}), (c.position - 50) / 500.0, CELL_TOLERANCE);
    }
    EXPECT_TRUE(messages.empty());
}

// OK refuses a word in the position box: the dialog stays open, shows one message parented to it
// and selects the offending text. Valid text then closes it, and the coefficient read back is
// written out as "0.25" on the next opening.
TEST_F(ParametersTest, OkReadsTheEditBoxesBackAndRefusesAWord) {
    RunOpen([this](Dlg& dlg) {
        QPushButton* ok = qobject_cast<QPushButton*>(dlg.GetDlgItem(Dlg::IDOK));
        dlg.SetDlgItemText(Dlg::IDC_POSITION, "cinquante");
        ok->click();
        EXPECT_TRUE(dlg.isVisible());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains(QStringLiteral("Veuillez entrer")))
            << messages[0].toStdString();
        EXPECT_EQ(messageParents[0], &dlg);
        EXPECT_EQ(dlg.EditItem(Dlg::IDC_POSITION)->selectedText(), "cinquante");

        dlg.SetDlgItemText(Dlg::IDC_POSITION, "50");
        dlg.SetDlgItemText(Dlg::IDC_COEFFICIENT_00, " 0.25 ");
        ok->click();
        EXPECT_FALSE(dlg.isVisible());
    });
    // 1013 was read into its member, which the next opening writes back.
    RunOpen([](Dlg& dlg) { EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_COEFFICIENT_00), "0.25"); });
    EXPECT_EQ(messages.size(), 1u);
}

// Each case checks the exact text and the 64-character bound. It also checks that the trimmed text
// parses back as a number; this includes infinities and NaN, whose sign is dropped. Values from
// 1e59 upward switch to exponent form.
TEST(CoefficientTextTest, IsBoundedAndReadsBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.85, "   0.85000"},
        {-0.04, "  -0.04000"},
        {-0.0, "  -0.00000"},
        {123456.789, "123456.78900"},
        // The longest fixed text: all 64 characters of the buffer.
        {1e58, "9999999999999999438119489974413630815797154428513196965888.00000"},
        {1e59, "1.00000e+59"},
        {-1e300, "-1.00000e+300"},
        {std::numeric_limits<double>::max(), "1.79769e+308"},
        {inf, "       inf"},
        {-inf, "      -inf"},
        {nan, "       nan"},
        {-nan, "       nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = FormatCoefficient(c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        EXPECT_LE(text.size(), 64);
        bool number = false;
        text.trimmed().toDouble(&number);
        EXPECT_TRUE(number);
    }
}

// Runs once with a huge value and once with NaN in A4[0][0]. A slider step must still show
// whatever FormatCoefficient makes of the cell, and OK must close without a message.
TEST_F(ParametersTest, HugeOrNanCellAfterMidiStillShowsAndClosesWithOk) {
    // MIDI input multiplies A4[0][0]; the dialog then shows whatever it made of it.
    for (double value : {1e300, -std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(value);
        A4.m[0][0] = value;
        RunOpen([](Dlg& dlg) {
            QTest::keyClick(Slider(dlg, Dlg::IDC_SLIDER_A4_00), Qt::Key_Right);
            EXPECT_EQ(dlg.GetDlgItemText(Dlg::IDC_COEFFICIENT_00), FormatCoefficient(A4.m[0][0]));
            qobject_cast<QPushButton*>(dlg.GetDlgItem(Dlg::IDOK))->click();
            EXPECT_FALSE(dlg.isVisible());
        });
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ParametersTest, SliderMoveRepaintsTheViewWithoutErasing) {
    // Green pixels of the canvas before the dialog opens, to compare with the figure drawn after
    // the slider move.
    const std::vector<QPoint> before = GreenPixels();
    RunOpen([&](Dlg& dlg) {
        Drag(Slider(dlg, Dlg::IDC_SLIDER_A4_00), 100);
        view->repaint();
    });
    const std::vector<QPoint> after = GreenPixels();
    // The old figure stays and the new table is drawn over it.
    const auto byRow = [](QPoint a, QPoint b) {
        return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
    };
    EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end(), byRow));
    const QImage& canvas = view->Canvas();
    // Every 101st table point that falls on the canvas must be green after the move.
    for (int i = 0; i < POINT_COUNT; i += 101) {
        const PixelPoint p = PointTable[i];
        if (canvas.rect().contains(p.x, p.y)) {
            ASSERT_EQ(canvas.pixel(p.x, p.y), GREEN) << i;
        }
    }
    // The new figure adds pixels on top of the old one, so the green count grows.
    EXPECT_GT(after.size(), before.size());
}

TEST_F(ParametersTest, WhereTheDialogStoodOnlyTheNewFigureShowsOnceItCloses) {
    // Green pixels that no entry of the current table lights, inside and outside an area.
    const auto stale = [this](const QRect& area) {
        const QImage& canvas = view->Canvas();
        std::vector<bool> lit(static_cast<std::size_t>(canvas.width() * canvas.height()));
        for (const PixelPoint& p : PointTable) {
            for (const QPoint q : {QPoint(p.x, p.y), QPoint(p.x + 1, p.y + 1)}) {
                if (canvas.rect().contains(q)) {
                    lit[q.y() * canvas.width() + q.x()] = true;
                }
            }
        }
        std::pair<int, int> inAndOut;
        for (const QPoint& g : GreenPixels()) {
            if (!lit[g.y() * canvas.width() + g.x()]) {
                ++(area.contains(g) ? inAndOut.first : inAndOut.second);
            }
        }
        return inAndOut;
    };
    QRect stood;
    std::pair<int, int> whileOpen;
    RunOpen([&](Dlg& dlg) {
        Drag(Slider(dlg, Dlg::IDC_SLIDER_A4_00), 100);
        view->repaint();
        const QRect frame = dlg.frameGeometry();
        // The dialog's frame is converted to view coordinates so it can be compared with canvas
        // pixels.
        stood = QRect(view->mapFromGlobal(frame.topLeft()), frame.size());
        whileOpen = stale(stood);
    });
    // Lets the repaint that follows the close run before the area is checked again.
    QApplication::processEvents();
    ASSERT_GT(whileOpen.first, 0);
    const std::pair<int, int> closed = stale(stood);
    EXPECT_EQ(closed.first, 0);
    EXPECT_EQ(closed.second, whileOpen.second);  // elsewhere the old figure stays
}

TEST_F(ParametersTest, MainWindowTakesNoMouseInputWhileTheDialogRuns) {
    // Presses at (100, 100) and releases at (130, 90), which pans by (30, −10) when the view takes
    // the input.
    const auto dragAcrossTheView = [this] {
        QWindow* window = main->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseMove(window, QPoint(130, 90));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(130, 90));
    };
    RunOpen([&](Dlg& dlg) {
        EXPECT_EQ(QApplication::activeModalWidget(), &dlg);
        dragAcrossTheView();
        EXPECT_EQ(panOffset, PixelPoint{});
        EXPECT_EQ(dragging, 0);
    });
    // The same input pans once the dialog is closed.
    dragAcrossTheView();
    EXPECT_EQ(panOffset, (PixelPoint{30, -10}));
}

// A single dialog exists for the whole run, and each new view becomes its parent. When that view
// is destroyed, the dialog survives without a parent, as a dialog window, and still moves cells
// when opened from the fixture's view.
TEST_F(ParametersTest, OneDialogForTheRunOutlivesEveryView) {
    CParametersDlg* const dialog = ParametersState::parametersDialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parent(), view);
    {
        auto other = ViewHarness::MakeView(program);
        EXPECT_EQ(ParametersState::parametersDialog, dialog);
        EXPECT_EQ(dialog->parent(), other.get());
    }
    // The view that held it is gone; the dialog is not.
    EXPECT_EQ(ParametersState::parametersDialog, dialog);
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::Dialog));
    RunOpen([](Dlg& dlg) { Drag(Slider(dlg, Dlg::IDC_SLIDER_A4_11), 40); });
    EXPECT_NEAR(Moved({1, 1}), -0.02, CELL_TOLERANCE);
}

}  // namespace
