#include "FileDialogs.h"

#include <QFileDialog>

namespace {
FileDialogHandler& Handler() {
    static FileDialogHandler handler;
    return handler;
}
}  // namespace

QString AskOpenFileName(QWidget* parent) {
    if (Handler()) {
        return Handler()(true, QString());
    }
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Ouvrir"));
}

QString AskSaveFileName(QWidget* parent, const QString& suggested) {
    if (Handler()) {
        return Handler()(false, suggested);
    }
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Enregistrer sous"), suggested);
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
    FileDialogHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
