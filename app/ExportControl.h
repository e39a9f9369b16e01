#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class CVandrelDoc;
class CVandrelView;
class DensityExport;
class ExportDialogs;
class FernOwner;
class UserDialogs;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QWidget;
class StatusPanes;
struct DensityPictureRequest;
struct PictureEncoding;

// Fichier > Exporter l'image: what the view shows, the fern drawn larger or in a size of its
// own, as points or, drawn in the background, as a density picture, into a file. A density
// export shows its progress bar and Annuler button in the status bar, and its outcome in the
// message pane.
class ExportControl : public QObject {
    Q_OBJECT

public:
    // The dialog and the messages open over `window`, through `dialogs` and `exportDialogs`; the
    // file is named after `document`.
    ExportControl(const FernOwner& owner, UserDialogs& dialogs, ExportDialogs& exportDialogs,
                  const CVandrelDoc& document, const CVandrelView& view, StatusPanes& panes,
                  QStatusBar& bar, QWidget& window);

    void OnExportImage();
    // The density export running; null when none runs.
    DensityExport* Running() const { return densityExport_; }
    QProgressBar* ProgressBar() const { return progress_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    // Draws and writes the density picture on a thread of its own, the progress shown.
    void StartDensityExport(const DensityPictureRequest& request, const QString& path,
                            const PictureEncoding& encoding);

    const FernOwner& owner_;
    UserDialogs& dialogs_;
    ExportDialogs& exportDialogs_;
    const CVandrelDoc& document_;
    const CVandrelView& view_;
    StatusPanes& panes_;
    QWidget& window_;
    DensityExport* densityExport_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* timer_ = nullptr;
};
