/*
 * Builds the About box from its dialog template, adding no behaviour.
 */
#include "CAboutDlg.h"

#include "DialogTemplates.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(Resources::AboutBoxTemplate(), parent) {}
