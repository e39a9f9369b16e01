/*
 * Turns a live slider's id into the name the user reads, in notices and the associations table.
 */
#include "KnobAssociations.h"

#include "CParametersDlg.h"

QString KnobAssociations::SliderName(int sliderId) {
    switch (sliderId) {
        case CParametersDlg::IDC_SLIDER_A4_00:
            return QStringLiteral("A4[0][0]");
        case CParametersDlg::IDC_SLIDER_A4_01:
            return QStringLiteral("A4[0][1]");
        case CParametersDlg::IDC_SLIDER_A4_10:
            return QStringLiteral("A4[1][0]");
        // Every other id reads as A4[1][1].
        default:
            return QStringLiteral("A4[1][1]");
    }
}
