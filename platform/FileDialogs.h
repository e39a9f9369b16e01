#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The dialogs that ask for a file to open or a name to save under return an empty string when
// the user cancels. The windows ask through their UserDialogs (Messages.h), which shows these.

// The questions for the fern's own files: "Fichiers IFS (*.ifs)" is offered first, then all
// files. Opening also offers `places` (folders of examples) in the dialog's side bar; saving
// adds ".ifs" to a name without an extension while the IFS filter is chosen.
QString AskOpenFernFileName(QWidget* parent, const QStringList& places);
QString AskSaveFernFileName(QWidget* parent, const QString& suggested);
// A name with ".ifs" added when it has no extension.
QString WithIfsExtension(const QString& path);

// A name to save a picture under, with the given filters (the export asks through its own
// ExportDialogs). The list's column headers show whole, as in the other file dialogs.
QString AskSaveImageFileName(QWidget* parent, const QString& title, const QString& suggested,
                             const QStringList& filters);
