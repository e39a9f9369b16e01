#include "FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

namespace {
// Widens the columns of the detailed file list to their French headers, and the dialog with
// them, so that no header is cut short.
void FitColumnHeaders(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>();
    if (list == nullptr) {
        return;
    }
    QHeaderView* header = list->header();
    int wanted = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (!header->isSectionHidden(i)) {
            header->resizeSection(i, std::max(header->sectionSize(i), header->sectionSizeHint(i)));
            wanted += header->sectionSize(i);
        }
    }
    const int missing = wanted + list->frameWidth() * 2 - list->viewport()->width();
    if (missing > 0) {
        dialog.resize(dialog.width() + missing, dialog.height());
    }
}

const QString IFS_FILTER = QStringLiteral("Fichiers IFS (*.ifs)");
const QString ALL_FILTER = QStringLiteral("Tous les fichiers (*)");
}  // namespace

QString AskOpenFernFileName(QWidget* parent, const QStringList& places) {
    QFileDialog dialog(parent, QStringLiteral("Ouvrir"));
    // Any name is taken: opening says why a name cannot be read (a loop of links, a name past
    // the system's limits) where the dialog would only say it found no such file.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({IFS_FILTER, ALL_FILTER});
    if (!places.isEmpty()) {
        // The side bar lists folders only from Qt's own dialog.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QList<QUrl> urls = dialog.sidebarUrls();
        for (const QString& place : places) {
            urls.append(QUrl::fromLocalFile(place));
        }
        dialog.setSidebarUrls(urls);
    }
    QTimer::singleShot(0, &dialog, [&dialog] { FitColumnHeaders(dialog); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}

QString AskSaveFernFileName(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, QStringLiteral("Enregistrer sous"), suggested);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({IFS_FILTER, ALL_FILTER});
    // The dialog adds the extension itself, so that it asks before replacing "name.ifs".
    dialog.setDefaultSuffix(QStringLiteral("ifs"));
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
            dialog.setDefaultSuffix(filter == IFS_FILTER ? QStringLiteral("ifs") : QString());
        });
    dialog.selectFile(suggested);
    QTimer::singleShot(0, &dialog, [&dialog] { FitColumnHeaders(dialog); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    const QString path = dialog.selectedFiles().constFirst();
    return dialog.selectedNameFilter() == IFS_FILTER ? WithIfsExtension(path) : path;
}

QString WithIfsExtension(const QString& path) {
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".ifs") : path;
}

QString AskSaveImageFileName(QWidget* parent, const QString& title, const QString& suggested,
                             const QStringList& filters) {
    QFileDialog dialog(parent, title, suggested);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.selectFile(suggested);
    QTimer::singleShot(0, &dialog, [&dialog] { FitColumnHeaders(dialog); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}
