#include "PresetSlots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "FernFile.h"
#include "FileAccess.h"
#include "FileNames.h"

namespace {

// The first line of a reason, without the full stops that end it: what is wrong, in the words a
// list of slots shows.
QString FirstLine(const QString& reason) {
    QString line = reason.section(QLatin1Char('\n'), 0, 0);
    while (line.endsWith(QLatin1Char('.'))) {
        line.chop(1);
    }
    return line;
}

// The first entry's name: what stands before its "{", past blank and comment lines.
QString EntryName(const QByteArray& content) {
    for (const QByteArray& line : content.split('\n')) {
        QByteArray text = line;
        if (const qsizetype semicolon = text.indexOf(';'); semicolon >= 0) {
            text.truncate(semicolon);
        }
        text = text.trimmed();
        if (text.isEmpty()) {
            continue;
        }
        if (const qsizetype brace = text.indexOf('{'); brace >= 0) {
            text.truncate(brace);
        }
        return QString::fromUtf8(text.trimmed());
    }
    return {};
}

// Where a link leads, as it is written in the link; empty when it is no link.
QString LinkTarget(const QByteArray& link) {
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlink(link.constData(), target.data(), PATH_MAX);
    if (size <= 0 || size >= PATH_MAX) {
        return {};
    }
    target.truncate(size);
    return DecodeFileName(target);
}

}  // namespace

QString PresetFolder() {
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) {
        data = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return QDir(data).filePath(QStringLiteral("vandrel/presets"));
}

QString PresetPath(int slot) {
    return QDir(PresetFolder())
        .filePath(QStringLiteral("%1.ifs").arg(slot, 3, 10, QLatin1Char('0')));
}

PresetSlot ReadPresetSlot(int slot) {
    PresetSlot preset;
    if (slot < 0 || slot >= PRESET_SLOTS) {
        return preset;
    }
    const QString path = PresetPath(slot);
    struct stat info {};
    if (::stat(EncodeFileName(path).constData(), &info) != 0) {
        // Nothing there, or a link to a file still to be made: a figure can be saved there.
        if (errno != ENOENT) {
            preset.state = PresetSlot::State::Broken;
            preset.reason = FileErrorReason(errno);
        }
        return preset;
    }
    if (!S_ISREG(info.st_mode)) {
        preset.state = PresetSlot::State::NotFile;
        preset.reason = NotRegularFileReason(path);
        return preset;
    }
    // The file is read once: its figure and its entry's name come from the same bytes. A file
    // larger than any figure is of another kind and is not read.
    QByteArray content;
    QString reason;
    const bool tooLarge = info.st_size > MAX_FERN_FILE;
    if (!tooLarge && !ReadRegularFile(path, &content, &reason)) {
        preset.state = PresetSlot::State::Broken;
        preset.reason = FirstLine(reason);
        return preset;
    }
    const IfsReadResult read =
        tooLarge || content.size() > MAX_FERN_FILE
            ? IfsReadResult{IfsReadResult::Kind::Foreign, {}, 0, {}}
            : ReadIfs(
                  std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    if (read.kind == IfsReadResult::Kind::Invalid) {
        preset.state = PresetSlot::State::Broken;
        preset.reason = FirstLine(QString::fromStdString(read.message));
        return preset;
    }
    if (read.kind != IfsReadResult::Kind::Figure) {
        preset.state = PresetSlot::State::Broken;
        preset.reason = read.kind == IfsReadResult::Kind::Empty
                            ? QStringLiteral("le fichier est vide")
                            : QStringLiteral("le fichier ne contient pas de figure IFS");
        return preset;
    }
    preset.state = PresetSlot::State::Figure;
    preset.figure = read.figure;
    preset.name = EntryName(content);
    return preset;
}

bool WritePresetSlot(int slot, const FernFigure& figure, const QString& name, QString* reason) {
    if (slot < 0 || slot >= PRESET_SLOTS) {
        *reason = QStringLiteral("il n'y a pas de préréglage %1 (0 à 127)").arg(slot);
        return false;
    }
    if (!CanBeWritten(figure)) {
        *reason = QStringLiteral("la figure contient un nombre infini ou indéfini");
        return false;
    }
    const QString folder = PresetFolder();
    if (!QDir().mkpath(folder)) {
        *reason = QStringLiteral("le dossier %1 ne peut pas être créé").arg(folder);
        return false;
    }
    const std::string text = WriteIfs(figure, name.toStdString());
    return WriteFileWhole(PresetPath(slot),
                          QByteArray(text.data(), static_cast<qsizetype>(text.size())), reason);
}

bool ClearPresetSlot(int slot, QString* reason) {
    if (slot < 0 || slot >= PRESET_SLOTS) {
        return true;
    }
    const QString path = PresetPath(slot);
    const QByteArray name = EncodeFileName(path);
    // Not a file the program made or could have made: the user's own folder, pipe or device
    // stays where it is, and so does a link that leads to one.
    struct stat info {};
    if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *reason = QStringLiteral("ce n'est pas un fichier de figure : %1")
                      .arg(NotRegularFileReason(path));
        return false;
    }
    // unlink, unlike remove, never takes a folder that took the file's place meanwhile.
    if (::unlink(name.constData()) == 0 || errno == ENOENT) {
        return true;
    }
    *reason = FileErrorReason(errno);
    return false;
}

QString PresetSlotRemedy(int slot) {
    const QString path = PresetPath(slot);
    const QByteArray name = EncodeFileName(path);
    const QString otherSlot = QStringLiteral("choisissez un autre préréglage");
    struct stat link {};
    struct stat info {};
    const bool exists = ::lstat(name.constData(), &link) == 0;
    const bool reached = exists && ::stat(name.constData(), &info) == 0;
    const int error = errno;
    if (exists && S_ISLNK(link.st_mode)) {
        const QString target = LinkTarget(name);
        if (!reached && error == ELOOP) {
            return QStringLiteral(
                       "le lien %1 ne mène à aucun fichier (boucle de liens) : "
                       "videz ce préréglage pour retirer le lien, ou %2")
                .arg(path, otherSlot);
        }
        if (!reached) {
            return QStringLiteral(
                       "le lien %1 mène à %2, qui ne peut pas être créé : corrigez ou "
                       "supprimez ce lien, ou %3")
                .arg(path, target, otherSlot);
        }
        if (!S_ISREG(info.st_mode)) {
            return QStringLiteral(
                       "le lien %1 mène à %2, qui n'est pas un fichier : remplacez ce "
                       "lien, ou %3")
                .arg(path, target, otherSlot);
        }
        return QStringLiteral(
                   "le lien %1 mène à %2 : vérifiez que ce fichier et son dossier "
                   "sont accessibles en écriture, ou %3")
            .arg(path, target, otherSlot);
    }
    if (reached && !S_ISREG(info.st_mode)) {
        return QStringLiteral(
                   "retirez vous-même %1 du dossier des préréglages pour y enregistrer "
                   "une figure, ou %2")
            .arg(path, otherSlot);
    }
    // As the writing itself judges it: for the superuser, a file no one may write.
    if (reached &&
        ((info.st_mode & 0222) == 0 ||
         (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES))) {
        return QStringLiteral("autorisez l'écriture du fichier %1, ou %2").arg(path, otherSlot);
    }
    return QStringLiteral("vérifiez que le dossier %1 est accessible en écriture")
        .arg(PresetFolder());
}

QString PresetSlotText(int slot, const PresetSlot& preset) {
    const QString number = QStringLiteral("%1").arg(slot, 3, 10, QLatin1Char('0'));
    switch (preset.state) {
        case PresetSlot::State::Empty:
            return QStringLiteral("%1 — vide").arg(number);
        case PresetSlot::State::Broken:
            return QStringLiteral("%1 — illisible : %2").arg(number, preset.reason);
        case PresetSlot::State::NotFile:
            return QStringLiteral("%1 — pas un fichier de figure").arg(number);
        case PresetSlot::State::Figure:
            break;
    }
    const QString maps =
        QStringLiteral("%1 transformations").arg(static_cast<int>(preset.figure.maps.size()));
    return preset.name.isEmpty() ? QStringLiteral("%1 — %2").arg(number, maps)
                                 : QStringLiteral("%1 — %2 (%3)").arg(number, preset.name, maps);
}
