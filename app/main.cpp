#include <unistd.h>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <vector>

#include "CVandrelApp.h"
#include "CVandrelDoc.h"
#include "CVandrelView.h"
#include "CommandLine.h"
#include "DensityExport.h"
#include "DrawingResources.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "FileAccess.h"
#include "FileNames.h"
#include "MidiInput.h"
#include "Resources.h"
#include "TerminationSignals.h"

namespace {

constexpr int PROGRESS_INTERVAL_MS = 200;

// Console text goes out in the bytes file names came in with.
void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = EncodeFileName(text);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

void PrintError(const QString& text) {
    Print(stderr, QStringLiteral("vandrel : %1\n").arg(text));
}

// The density picture of the owner's figure, view and look for --render --density. On a
// terminal, standard error shows how far the drawing has gone.
EncodedPicture DrawDensity(const CCommandLineInfo& info) {
    const DensityPictureRequest request = DensityPictureFor(
        CaptureFern(), FernOwner::Instance().Look(), info.outputSize, 1, info.quality);
    if (isatty(STDERR_FILENO) == 0) {
        return DrawDensityPicture(request, "PNG");
    }
    std::atomic<std::int64_t> chainsDone{0};
    std::future<EncodedPicture> drawing = std::async(std::launch::async, [&] {
        return DrawDensityPicture(request, "PNG", {nullptr, &chainsDone});
    });
    const auto percent = [&] {
        const double share = request.chains > 0 ? static_cast<double>(chainsDone.load()) /
                                                      static_cast<double>(request.chains)
                                                : 1.0;
        return static_cast<int>(std::min(share, 1.0) * 100.0);
    };
    while (drawing.wait_for(std::chrono::milliseconds(PROGRESS_INTERVAL_MS)) !=
           std::future_status::ready) {
        Print(stderr, QStringLiteral("\rvandrel : densité %1 %").arg(percent()));
        std::fflush(stderr);
    }
    Print(stderr, QStringLiteral("\rvandrel : densité %1 %\n").arg(percent()));
    return drawing.get();
}

// vandrel --render OUT.png [--size WxH] [--fit] [--density [--quality N]] [FILE]: the start
// picture, or the fern of FILE as the window would show it (with --fit, the whole figure fitted to
// the picture; with
// --density, its density picture), into a PNG, with no window. The file is replaced only once the
// whole picture is written.
int Render(const CCommandLineInfo& info) {
    FernOwner::Instance().Start();
    // A file without a view is framed in the picture, as the window frames it in the view.
    FernOwner::Instance().SetFrameSize(info.outputSize.width(), info.outputSize.height());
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
    // A thumbnail shows the whole figure, whatever view its file records.
    if (info.fitFigure) {
        FernOwner::Instance().FitFigure();
    }
    QByteArray png;
    if (info.density) {
        const EncodedPicture encoded = DrawDensity(info);
        if (!encoded.error.isEmpty()) {
            PrintError(encoded.error);
            return 1;
        }
        png = encoded.bytes;
    } else {
        const QImage picture = RenderStartPicture(info.outputSize);
        if (picture.isNull()) {
            PrintError(QStringLiteral("l'image de %1 × %2 pixels ne tient pas en mémoire ; "
                                      "choisissez une taille plus petite avec --size")
                           .arg(info.outputSize.width())
                           .arg(info.outputSize.height()));
            return 1;
        }
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "PNG");
        if (!writer.write(picture)) {
            PrintError(QStringLiteral("impossible d'écrire %1 : %2 ; choisissez un autre fichier")
                           .arg(info.outputFile, writer.errorString()));
            return 1;
        }
    }
    QString reason;
    if (!WriteFileWhole(info.outputFile, png, &reason)) {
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
