#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "CSurface.h"
#include "CVandrelApp.h"
#include "CVandrelDoc.h"
#include "CVandrelView.h"
#include "CommandLine.h"
#include "DrawingResources.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "FileAccess.h"
#include "FileNames.h"
#include "MapGeometry.h"
#include "MidiInput.h"
#include "Resources.h"
#include "TerminationSignals.h"

namespace {

// Console text goes out in the bytes file names came in with.
void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = EncodeFileName(text);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

void PrintError(const QString& text) {
    Print(stderr, QStringLiteral("vandrel : %1\n").arg(text));
}

// The figure whole, centred in a picture of the given size with a margin of a twentieth of the
// shorter side, whatever the view's zoom and pan: a file's thumbnail, which is far smaller than
// the window. The points continue the chaos game on copies of the model, with the same strokes
// as the view's; the model does not change.
QImage RenderFitted(QSize size) {
    // The first steps of the table, still on their way to the figure, are left out of its box.
    constexpr int SKIP = 20;
    const FernBox box =
        AttractorBox(FernModel::PointTable, std::min(FernModel::pointCount, POINT_COUNT),
                     FernModel::scale, SKIP);
    const int margin = std::min(size.width(), size.height()) / 20;
    // A stroke reaches two pixels right of and below its point.
    const double width = std::max(size.width() - 2 * margin - 2, 1);
    const double height = std::max(size.height() - 2 * margin - 2, 1);
    // A figure of one point has a box of about a millionth: its scale is held where the
    // pixels of its points and the origin stay within the screen's integers.
    const double farthest = std::max(
        {1.0, std::abs(box.left), std::abs(box.right), std::abs(box.bottom), std::abs(box.top)});
    const double scale =
        std::min({width / (box.right - box.left), height / (box.top - box.bottom), 1e8 / farthest});
    const double originX = margin + (width - scale * (box.right - box.left)) / 2 - scale * box.left;
    const double originY = margin + (height - scale * (box.top - box.bottom)) / 2 + scale * box.top;
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    image.fill(Qt::white);
    const std::vector<PixelPoint> table =
        GenerateDetached(scale, POINT_COUNT, static_cast<std::int32_t>(std::lround(originX)),
                         static_cast<std::int32_t>(std::lround(originY)));
    CSurface surface(&image);
    surface.SelectPen(QPen(QColor::fromRgb(DrawingResources::palette[DrawingResources::FERN_PEN])));
    const CSurface::Run run(surface);
    for (const PixelPoint& entry : table) {
        surface.MoveTo(entry.x, entry.y);
        surface.LineTo(entry.x + 2, entry.y + 2);
    }
    return image;
}

// vandrel --render OUT.png [--size WxH] [--fit] [FILE]: the start picture, or the fern of FILE
// as the window would show it (with --fit, the whole figure fitted to the picture), into a PNG,
// with no window. The file is replaced only once the whole picture is written.
int Render(const CCommandLineInfo& info) {
    FernOwner::Instance().Start();
    if (!info.fileName.isEmpty()) {
        IfsReadResult read;
        QString reason;
        if (!CVandrelDoc::ReadFernFile(info.fileName, &read, &reason)) {
            PrintError(CVandrelDoc::ReadFailureLine(info.fileName, reason));
            return 1;
        }
        // An empty file or one of another kind opens on the start fern, as in the window.
        if (read.kind == IfsReadResult::Kind::Figure) {
            CVandrelDoc::ShowFigure(read.figure, info.fileName);
        }
    }
    const QImage picture =
        info.fitFigure ? RenderFitted(info.outputSize) : RenderStartPicture(info.outputSize);
    if (picture.isNull()) {
        PrintError(QStringLiteral("l'image de %1 × %2 pixels ne tient pas en mémoire ; choisissez "
                                  "une taille plus petite avec --size")
                       .arg(info.outputSize.width())
                       .arg(info.outputSize.height()));
        return 1;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    QString reason;
    if (!writer.write(picture)) {
        reason = writer.errorString();
    } else {
        WriteFileWhole(info.outputFile, png, &reason);
    }
    if (!reason.isEmpty()) {
        PrintError(QStringLiteral("impossible d'écrire %1 : %2 ; choisissez un autre fichier")
                       .arg(info.outputFile, reason));
        return 1;
    }
    return 0;
}

// What went to standard output reached it: a full disk or a closed pipe is an error, said on
// standard error, with status 1.
int FinishStandardOutput() {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return 0;
    }
    const int error = errno;
    PrintError(QStringLiteral("impossible d'écrire sur la sortie standard : %1 ; vérifiez où "
                              "elle mène (disque plein, tube fermé) et recommencez")
                   .arg(FileErrorReason(error)));
    return 1;
}

// vandrel --midi-inputs: the MIDI input ports, one a line as the MIDI menu names them.
int PrintMidiInputs() {
    const std::optional<std::vector<MidiPortInfo>> ports =
        MidiInputManager::Instance().ListPorts(MidiInputManager::START_LIMIT);
    if (!ports) {
        PrintError(
            QStringLiteral("les systèmes MIDI (ALSA, JACK) ne répondent pas ; vérifiez que "
                           "le serveur JACK tourne, puis recommencez"));
        std::fflush(stdout);
        std::fflush(stderr);
        // The worker is stuck in a MIDI system: end without waiting for it.
        std::_Exit(1);
    }
    for (const MidiPortInfo& port : *ports) {
        std::printf("%s\n", MidiPortLabel(port).c_str());
    }
    return FinishStandardOutput();
}

// vandrel --version: the same line as the About box.
int PrintVersion() {
    std::printf("%s\n", Resources::VERSION_LINE);
    return FinishStandardOutput();
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails with its own error, which is reported, instead of
    // ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(DecodeFileName(QByteArray(argv[i])));
    }
    const CCommandLineInfo info = CCommandLineInfo::Parse(arguments);
    using Shell = CCommandLineInfo::Shell;
    switch (info.shellCommand) {
        case Shell::Invalid:
            PrintError(info.error);
            if (info.showUsage) {
                Print(stderr, CommandLineUsage());
            }
            return 2;
        case Shell::Help:
            Print(stdout, CommandLineUsage());
            return FinishStandardOutput();
        case Shell::MidiInputs:
            return PrintMidiInputs();
        case Shell::Version:
            return PrintVersion();
        case Shell::Render:
            return Render(info);
        default:
            break;
    }
    // Without a display the window cannot open; printing from the command line needs none.
    const bool display =
        std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
    if (!display) {
        if (info.shellCommand == Shell::FilePrint || info.shellCommand == Shell::FilePrintTo) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        } else {
            PrintError(
                QStringLiteral("aucun écran où ouvrir la fenêtre (DISPLAY n'est pas "
                               "défini) ; lancez vandrel dans une session graphique"));
            return 1;
        }
    }
    CVandrelApp app(argc, argv);
    // From the first moment, a termination signal ends the window's program the way closing
    // it does: one that comes during start-up (while MIDI waits for a stuck server) is taken
    // up as soon as the event loop runs. Printing from the command line, which runs within
    // InitInstance, stays interruptible the usual way.
    const bool printing =
        info.shellCommand == Shell::FilePrint || info.shellCommand == Shell::FilePrintTo;
    if (!printing) {
        QuitOnTerminationSignals();
    }
    if (!app.InitInstance(info)) {
        return app.ExitStatus();
    }
    const int status = CVandrelApp::exec();
    app.ExitInstance();
    // The settings are written. The MIDI input is closed within its limit; a MIDI system that
    // still holds the worker then is not waited for: the process ends at once.
    CloseMidiInput();
    if (!MidiInputManager::Settle(std::chrono::milliseconds(0))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
