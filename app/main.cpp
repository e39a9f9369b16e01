#include <pthread.h>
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
#include <optional>
#include <thread>
#include <utility>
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
#include "ModelFigure.h"
#include "Resources.h"
#include "TerminationSignals.h"

namespace {

constexpr int PROGRESS_INTERVAL_MS = 200;
// How often --render's main thread looks whether the picture is written.
constexpr long POLL_INTERVAL_MS = 10;

// Console text goes out in the bytes file names came in with.
void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = EncodeFileName(text);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

void PrintError(const QString& text) {
    Print(stderr, QStringLiteral("vandrel : %1\n").arg(text));
}

// The signals that end the program the usual way. Those the program was started ignoring (as
// nohup starts it) stay ignored.
sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaddset(&set, number);
        }
    }
    return set;
}

// The picture of --render: the density picture of the request when there is one, in PNG or
// OpenEXR at the depth asked for, else the points picture in PNG; written whole to info.outputFile
// unless the control cancels it first. Returns why it was not written, in French; empty when it
// was, or when it was cancelled.
QString DrawAndWrite(const CCommandLineInfo& info,
                     const std::optional<DensityPictureRequest>& request, DensityControl control) {
    QByteArray bytes;
    if (request) {
        EncodedPicture encoded = DrawDensityPicture(
            *request, PictureEncoding{info.openExr ? "EXR" : "PNG", info.depth}, control);
        if (!encoded.error.isEmpty()) {
            return encoded.error;
        }
        bytes = std::move(encoded.bytes);
    } else {
        const QImage picture = RenderStartPicture(info.outputSize);
        if (picture.isNull()) {
            return QStringLiteral(
                       "l'image de %1 × %2 pixels ne tient pas en mémoire ; "
                       "choisissez une taille plus petite avec --size")
                .arg(info.outputSize.width())
                .arg(info.outputSize.height());
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "PNG");
        if (!writer.write(picture)) {
            return QStringLiteral("impossible d'écrire %1 : %2 ; choisissez un autre fichier")
                .arg(info.outputFile, writer.errorString());
        }
    }
    if (control.cancel->load()) {
        return {};
    }
    QString reason;
    if (!WriteFileWhole(info.outputFile, bytes, &reason, control.cancel) &&
        !control.cancel->load()) {
        return QStringLiteral("impossible d'écrire %1 : %2 ; choisissez un autre fichier")
            .arg(info.outputFile, reason);
    }
    return {};
}

// Shows the figure of the file --render draws; false, said on standard error, when the file
// cannot be read or holds no figure.
bool ShowFileFigure(FernOwner& owner, const QString& fileName) {
    IfsReadResult read;
    QString reason;
    if (!CVandrelDoc::ReadFernFile(fileName, &read, &reason)) {
        PrintError(CVandrelDoc::ReadFailureLine(fileName, reason));
        return false;
    }
    // A file of another kind would give the start fern, which its user would take for the
    // file's own figure. An empty file is a document saved with nothing in it: the start
    // fern, as in the window.
    if (read.kind == IfsReadResult::Kind::Foreign) {
        PrintError(CVandrelDoc::ReadFailureLine(fileName, CVandrelDoc::NoFigureReason()));
        return false;
    }
    if (read.kind == IfsReadResult::Kind::Figure) {
        CVandrelDoc::ShowFigure(owner, read.figure, fileName);
    }
    return true;
}

// The density picture --render --density draws of the figure shown; none for the points
// picture.
std::optional<DensityPictureRequest> RenderDensityRequest(const FernOwner& owner,
                                                          const CCommandLineInfo& info) {
    std::optional<DensityPictureRequest> request;
    if (info.density) {
        request = DensityPictureFor(CaptureFern(), owner.Look(), info.outputSize, 1, info.quality);
        if (info.maxPoints > 0) {
            CapDensityPoints(*request, info.maxPoints);
        }
    }
    return request;
}

// How far the density picture has gone, in percent.
int PercentDone(const DensityPictureRequest& request, std::int64_t chainsDone) {
    const double share = request.chains > 0
                             ? static_cast<double>(chainsDone) / static_cast<double>(request.chains)
                             : 1.0;
    return static_cast<int>(std::min(share, 1.0) * 100.0);
}

// Waits until the drawing thread has finished, or until one of the `stops` signals comes; shows
// on standard error how far the density picture `progressOf` has gone, when there is one.
// Returns the signal taken, 0 when none came.
int WaitForDrawing(const sigset_t& stops, const std::atomic<bool>& finished,
                   const DensityPictureRequest* progressOf,
                   const std::atomic<std::int64_t>& chainsDone) {
    auto shown = std::chrono::steady_clock::now();
    while (!finished.load()) {
        const timespec wait{0, POLL_INTERVAL_MS * 1000000L};
        const int taken = ::sigtimedwait(&stops, nullptr, &wait);
        if (taken > 0) {
            return taken;
        }
        const auto now = std::chrono::steady_clock::now();
        if (progressOf != nullptr &&
            now - shown >= std::chrono::milliseconds(PROGRESS_INTERVAL_MS)) {
            shown = now;
            Print(stderr, QStringLiteral("\rvandrel : densité %1 %")
                              .arg(PercentDone(*progressOf, chainsDone.load())));
            std::fflush(stderr);
        }
    }
    return 0;
}

// vandrel --render OUT.png [--size WxH] [--fit] [--density [--quality N] [--max-points N]
// [--depth N]] [FILE]: the start picture, or the fern of FILE as the window would show it (with
// --fit, the whole figure fitted to the picture; with --density, its density picture), into a
// PNG (an OpenEXR file for OUT.exr, density only), with no window. The file is replaced only once
// the whole picture is written. The picture is drawn and written on a thread of its own while the
// main thread waits for the termination signals: one stops the drawing or the writing, which
// removes its temporary file, and the program then ends as that signal ends it. On a terminal,
// standard error shows how far the density picture has gone.
int Render(const CCommandLineInfo& info) {
    // Blocked before any thread starts, so that every thread inherits the mask and the signals
    // wait for the main thread, which takes them with sigtimedwait.
    const sigset_t stops = TerminationSet();
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    FernOwner owner;
    owner.Start();
    // A file without a view is framed in the picture, as the window frames it in the view.
    owner.SetFrameSize(info.outputSize.width(), info.outputSize.height());
    if (!info.fileName.isEmpty() && !ShowFileFigure(owner, info.fileName)) {
        return 1;
    }
    // A thumbnail shows the whole figure, whatever view its file records.
    if (info.fitFigure) {
        owner.FitFigure();
    }
    const std::optional<DensityPictureRequest> request = RenderDensityRequest(owner, info);

    std::atomic<bool> cancel{false};
    std::atomic<std::int64_t> chainsDone{0};
    std::atomic<bool> finished{false};
    QString error;
    std::thread worker([&] {
        error = DrawAndWrite(info, request, {&cancel, &chainsDone});
        finished.store(true);
    });
    const bool progress = request && isatty(STDERR_FILENO) != 0;
    const int taken = WaitForDrawing(stops, finished, progress ? &*request : nullptr, chainsDone);
    if (taken > 0) {
        cancel.store(true);
    }
    worker.join();
    if (taken > 0) {
        if (progress) {
            Print(stderr, QStringLiteral("\n"));
        }
        // Nothing is left behind: end as the signal ends a program, for the shell to see.
        std::signal(taken, SIG_DFL);
        ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
        std::raise(taken);
        return 128 + taken;
    }
    if (progress) {
        Print(stderr, QStringLiteral("\rvandrel : densité %1 %\n")
                          .arg(PercentDone(*request, chainsDone.load())));
    }
    if (!error.isEmpty()) {
        PrintError(error);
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
        MidiInputManager::ListPorts(MidiInputManager::START_LIMIT);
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
    CloseMidiInput(app.Objects().MidiInput());
    if (!MidiInputManager::Settle(std::chrono::milliseconds(0))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
