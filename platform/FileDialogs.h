#pragma once

#include <QString>
#include <functional>

class QWidget;

// Asks the user for a file to open or a name to save under, offering all files and adding no
// extension. Returns an empty string when the user cancels. Tests answer in the user's place.
QString AskOpenFileName(QWidget* parent);
QString AskSaveFileName(QWidget* parent, const QString& suggested);

using FileDialogHandler = std::function<QString(bool opening, const QString& suggested)>;
// Installs a handler in place of the dialogs (an empty one restores them); returns the previous
// handler.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);
