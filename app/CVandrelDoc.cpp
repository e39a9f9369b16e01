#include "CVandrelDoc.h"

#include <QFileInfo>

bool CVandrelDoc::OnNewDocument() {
    pathName_.clear();
    modified_ = false;
    emit titleChanged();
    return true;
}

bool CVandrelDoc::OnCmdMsg(int /*id*/, bool /*execute*/) {
    return false;
}

QString CVandrelDoc::Title() const {
    return pathName_.isEmpty() ? QStringLiteral("Sans titre") : QFileInfo(pathName_).fileName();
}
