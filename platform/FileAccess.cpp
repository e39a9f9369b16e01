#include "FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "FileNames.h"

namespace {

struct ErrorText {
    int error;
    const char* text;
};

// The errors a user meets with files, in the user's language.
constexpr ErrorText ERROR_TEXTS[] = {
    {EACCES, "vous n'avez pas l'autorisation d'y accéder"},
    {EPERM, "l'opération n'est pas permise"},
    {ENOENT, "le fichier ou le dossier n'existe pas"},
    {ENOTDIR, "un élément du chemin n'est pas un dossier"},
    {EISDIR, "c'est un dossier"},
    {ENOTEMPTY, "le dossier n'est pas vide"},
    {EROFS, "le système de fichiers est en lecture seule"},
    {ENOSPC, "le disque est plein"},
    {EDQUOT, "votre quota d'espace disque est atteint"},
    {EFBIG, "le fichier dépasse la taille permise"},
    {ENAMETOOLONG, "le nom est trop long"},
    {ELOOP, "les liens symboliques forment une boucle ou une chaîne trop longue"},
    {EIO, "erreur d'entrée-sortie sur le disque"},
    {EMFILE, "trop de fichiers sont ouverts"},
    {ENFILE, "trop de fichiers sont ouverts"},
    {EBUSY, "le fichier est occupé"},
    {ETXTBSY, "le fichier est un programme en cours d'exécution"},
    {EEXIST, "le fichier existe déjà"},
    {EXDEV, "le fichier est sur un autre système de fichiers"},
    {ENXIO, "aucun périphérique ne répond"},
    {ENODEV, "aucun périphérique ne répond"},
    {EAGAIN, "le fichier est momentanément indisponible"},
    {ENOMEM, "la mémoire est insuffisante"},
    {EINVAL, "le nom ou l'opération n'est pas valable"},
    {EOVERFLOW, "le fichier est trop grand"},
    {ESTALE, "le fichier a disparu du serveur"},
    {ECANCELED, "l'écriture a été interrompue"},
};

QString ModeReason(mode_t mode) {
    if (S_ISDIR(mode)) {
        return QStringLiteral("c'est un dossier");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("c'est un tube nommé, pas un fichier ordinaire");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("c'est une socket, pas un fichier ordinaire");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("c'est un périphérique, pas un fichier ordinaire");
    }
    if (!S_ISREG(mode)) {
        return QStringLiteral("ce n'est pas un fichier ordinaire");
    }
    return {};
}

bool Fail(QString* reason, const QString& text) {
    if (reason != nullptr) {
        *reason = text;
    }
    return false;
}

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now and returns the error of the close, 0 when it went well.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

mode_t CreationMode() {
    // The process's umask can only be read by setting it; it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// As many links in a row as the system itself follows before it gives up with ELOOP.
constexpr int MAX_LINKS = 40;

// Reads what a symbolic link holds; returns 0, or the error.
int ReadLink(const QByteArray& link, QByteArray* target) {
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t size =
        ::readlink(link.constData(), buffer.data(), static_cast<size_t>(buffer.size()));
    if (size < 0) {
        return errno;
    }
    if (size == buffer.size()) {
        return ENAMETOOLONG;
    }
    buffer.truncate(size);
    *target = std::move(buffer);
    return 0;
}

// Gives the new file the owner and group of the one it replaces, as far as the process may:
// the superuser keeps both, a user keeps a group of theirs. The owner that cannot be kept
// becomes the user who saves; a group that cannot be kept loses its permissions rather than
// handing them to the user's own group.
void KeepOwner(int fd, const struct stat& replaced, mode_t* mode) {
    struct stat made {};
    if (::fstat(fd, &made) != 0 ||
        (made.st_uid == replaced.st_uid && made.st_gid == replaced.st_gid)) {
        return;
    }
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) == 0) {
        return;
    }
    if (made.st_gid != replaced.st_gid &&
        ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
        *mode &= ~static_cast<mode_t>(070);
    }
}

// Between two writes of at most this many bytes a writer looks whether it was told to stop.
constexpr qsizetype WRITE_CHUNK = qsizetype{1} << 20;

bool Stopped(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load();
}

// Writes the whole content, or fails with errno set; ECANCELED when `cancel` is set between two
// chunks.
bool WriteAll(int fd, const QByteArray& content, const std::atomic<bool>* cancel) {
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        if (Stopped(cancel)) {
            errno = ECANCELED;
            return false;
        }
        const ssize_t written = ::write(fd, data, static_cast<size_t>(std::min(left, WRITE_CHUNK)));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The file a write replaces or creates: the one the path's links lead to, and what it is when
// it exists.
struct WriteTarget {
    QByteArray name;
    bool exists = false;
    struct stat existing {};
};

// Follows the links by hand from target->name down to the file they lead to, which may not
// exist yet, so that the file is replaced or created beside itself and every link stays a link.
// Returns 0, or the error.
int FollowLinks(WriteTarget* target) {
    for (int links = 0;; ++links) {
        if (::lstat(target->name.constData(), &target->existing) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(target->existing.st_mode)) {
            target->exists = true;
            return 0;
        }
        if (links == MAX_LINKS) {
            return ELOOP;
        }
        QByteArray next;
        if (const int error = ReadLink(target->name, &next); error != 0) {
            return error;
        }
        target->name = next.startsWith('/')
                           ? next
                           : target->name.left(target->name.lastIndexOf('/') + 1) + next;
    }
}

// Why an existing target is not replaced, in French; empty when it may be.
QString ReplaceRefusal(const WriteTarget& target) {
    const QString modeReason = ModeReason(target.existing.st_mode);
    if (!modeReason.isEmpty()) {
        return modeReason;
    }
    // Renaming over a file needs only the folder's permission, yet a file the user may not
    // write is left as it is. The superuser may write any file: for it, a file with no write
    // permission for anyone counts as protected.
    if ((target.existing.st_mode & 0222) == 0 ||
        (::faccessat(AT_FDCWD, target.name.constData(), W_OK, AT_EACCESS) != 0 &&
         errno == EACCES)) {
        return QStringLiteral(
            "le fichier est protégé en écriture (pour le "
            "remplacer, autorisez-en l'écriture)");
    }
    return {};
}

// Creates a new file with a hidden name beside `target`, shortened so that it stays within the
// name limit, and returns its descriptor; -1 with the reason in French when it cannot.
int MakeTemporaryBeside(const QByteArray& target, QByteArray* temporary, QString* failure) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : target.left(slash + 1);
    const QByteArray base = slash < 0 ? target : target.mid(slash + 1);
    *temporary = (slash < 0 ? QByteArray() : folder) + '.' + base.left(NAME_MAX - 16) +
                 QByteArray(".XXXXXX");
    const int fd = ::mkostemp(temporary->data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat dir {};
        if ((error == ENOENT || error == ENOTDIR) && ::stat(folder.constData(), &dir) != 0 &&
            errno == ENOENT) {
            *failure = QStringLiteral("le dossier n'existe pas");
        } else {
            *failure = FileErrorReason(error);
        }
    }
    return fd;
}

// Gives the temporary file the target's permissions (a new file the usual ones), writes the
// content, flushes it to the disk and renames it over the target. Returns 0, or the error;
// the temporary file is then still there.
int FillAndRename(Descriptor& file, const QByteArray& temporary, const WriteTarget& target,
                  const QByteArray& content, const std::atomic<bool>* cancel) {
    mode_t mode = target.exists ? (target.existing.st_mode & 07777) : CreationMode();
    if (target.exists) {
        KeepOwner(file.Get(), target.existing, &mode);
    }
    int error = 0;
    if (::fchmod(file.Get(), mode) != 0 || !WriteAll(file.Get(), content, cancel) ||
        ::fsync(file.Get()) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = file.Close();
    }
    // The last moment to give up: past the rename the target is replaced.
    if (error == 0 && Stopped(cancel)) {
        error = ECANCELED;
    }
    if (error == 0 && ::rename(temporary.constData(), target.name.constData()) != 0) {
        error = errno;
    }
    return error;
}

}  // namespace

QString FileErrorReason(int error) {
    for (const ErrorText& entry : ERROR_TEXTS) {
        if (entry.error == error) {
            return QString::fromUtf8(entry.text);
        }
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

bool FileExists(const QString& path) {
    struct stat info {};
    return ::stat(EncodeFileName(path).constData(), &info) == 0;
}

QString NotRegularFileReason(const QString& path) {
    struct stat info {};
    if (::stat(EncodeFileName(path).constData(), &info) != 0) {
        return errno == ENOENT ? QStringLiteral("le fichier n'existe pas") : FileErrorReason(errno);
    }
    return ModeReason(info.st_mode);
}

bool ReadRegularFile(const QString& path, QByteArray* content, QString* reason) {
    const QByteArray name = EncodeFileName(path);
    // Refused before opening: opening a named pipe or some devices waits for the other end.
    const QString notRegular = NotRegularFileReason(path);
    if (!notRegular.isEmpty()) {
        return Fail(reason, notRegular);
    }
    // Non-blocking, in case it was swapped for such a file in between; checked again once open.
    Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) {
        return Fail(reason, FileErrorReason(errno));
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        return Fail(reason, FileErrorReason(errno));
    }
    const QString modeReason = ModeReason(info.st_mode);
    if (!modeReason.isEmpty()) {
        return Fail(reason, modeReason);
    }
    if (content == nullptr) {
        return true;
    }
    const int flags = ::fcntl(file.Get(), F_GETFL);
    ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(reason, FileErrorReason(errno));
        }
        if (got == 0) {
            break;
        }
        data.append(buffer, got);
    }
    *content = std::move(data);
    return true;
}

bool WriteFileWhole(const QString& path, const QByteArray& content, QString* reason,
                    const std::atomic<bool>* cancel) {
    WriteTarget target;
    target.name = EncodeFileName(path);
    if (target.name.isEmpty()) {
        return Fail(reason, FileErrorReason(ENOENT));
    }
    if (const int error = FollowLinks(&target); error != 0) {
        return Fail(reason, FileErrorReason(error));
    }
    if (target.exists) {
        if (const QString refusal = ReplaceRefusal(target); !refusal.isEmpty()) {
            return Fail(reason, refusal);
        }
    }
    QByteArray temporary;
    QString failure;
    Descriptor file(MakeTemporaryBeside(target.name, &temporary, &failure));
    if (file.Get() < 0) {
        return Fail(reason, failure);
    }
    if (const int error = FillAndRename(file, temporary, target, content, cancel); error != 0) {
        ::unlink(temporary.constData());
        return Fail(reason, FileErrorReason(error));
    }
    return true;
}
