/*
 * Tests the helpers that turn raw file-name bytes into QString and back, and the helpers that read
 * a regular file or replace a file whole, with each failure explained in French. The name cases
 * show how decoding works: valid UTF-8 decodes as usual, and each byte outside a valid sequence
 * becomes one unit 0xDC00 plus that byte, so any byte string comes back unchanged. FileAccessTest
 * gives each test its own temporary folder and fills it with plain files, named pipes, sockets,
 * folders and symbolic links. It then checks the folder through POSIX calls (readdir, lstat,
 * readlink) rather than Qt, because Qt skips names it cannot decode. Entries and Take see the
 * folder as the system does, so the write tests can prove that no temporary file or changed link
 * is left behind.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "EmptyFolder.h"
#include "FileAccess.h"
#include "FileNames.h"

namespace {

// A string of UTF-16 units as they are, lone surrogates included.
QString Units(std::u16string_view units) {
    // QString takes the units as they are, without checking them, so a lone surrogate such as
    // 0xDCE9 survives; QChar is one 16-bit unit, like char16_t.
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

// Each case pins the decoded text as well as the round trip, so the mapping byte → 0xDC00 + byte
// is fixed, not just reversible.
TEST(FileNamesTest, EveryByteStringSurvivesTheRoundTrip) {
    struct Case {
        QByteArray bytes;
        QString decoded;
    };
    const Case cases[] = {
        {"", ""},
        {"/tmp/plain.txt", "/tmp/plain.txt"},
        {"caf\xc3\xa9", QString::fromUtf8("café")},
        {"\xf0\x9f\x8c\xbf", QString::fromUtf8("\xf0\x9f\x8c\xbf")},  // outside the BMP
        {"caf\xe9.txt", Units(u"caf\xDCE9.txt")},
        {"\xc3", Units(u"\xDCC3")},                      // cut short
        {"\xc0\xaf", Units(u"\xDCC0\xDCAF")},            // overlong '/'
        {"\xed\xa0\x80", Units(u"\xDCED\xDCA0\xDC80")},  // surrogate
        {"\xf4\x90\x80\x80", Units(u"\xDCF4\xDC90\xDC80\xDC80")},
        {"\xff\xfe", Units(u"\xDCFF\xDCFE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(DecodeFileName(c.bytes), c.decoded);
        // Encoding the decoded name must give the exact bytes back, or a file found on disk could
        // not be opened again by its name.
        EXPECT_EQ(EncodeFileName(DecodeFileName(c.bytes)), c.bytes);
    }
    // Every single byte and every pair of bytes.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const QByteArray bytes{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_EQ(EncodeFileName(DecodeFileName(bytes)), bytes) << a << " " << b;
        }
    }
}

// Relative names get the current folder in front. Doubled slashes, "." and "c/.." collapse as
// text, and the undecoded unit of "caf\xe9" is kept as it is.
TEST(FileNamesTest, AbsoluteNamesKeepUndecodedBytesAndAnyLength) {
    const QString odd = DecodeFileName("caf\xe9");
    const QString current = DecodeFileName(QDir::currentPath().toUtf8());
    // 6001 characters under folders that do not exist, so the expected result can only come from
    // joining text, not from asking the system.
    const QString deep = QStringLiteral("d/").repeated(3000) + QStringLiteral("f");
    EXPECT_EQ(AbsoluteFileName(odd), current + QLatin1Char('/') + odd);
    EXPECT_EQ(AbsoluteFileName(QStringLiteral("/a//b/./c/../") + odd),
              QStringLiteral("/a/b/") + odd);
    EXPECT_EQ(AbsoluteFileName(deep), current + QLatin1Char('/') + deep);
    // An empty name stays empty rather than becoming the current folder.
    EXPECT_EQ(AbsoluteFileName(QString()), QString());
}

// Each test gets a fresh QTemporaryDir, and SetUp stops at once if it could not be made. TearDown
// empties it with EmptyFolder.
class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { EmptyFolder(dir.path()); }

    // The QFile closes when it goes out of scope, so the content is on disk before the test reads
    // it; the full path is returned.
    QString Make(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // A failed open is reported with the path, and an empty array comes back.
    QByteArray Content(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // The folder's entries as the system names them (Qt's listing skips names it cannot
    // decode).
    QStringList Entries() const {
        // Names go through DecodeFileName so undecodable ones appear in their surrogate form.
        // Sorting makes the list independent of readdir's order.
        QStringList names;
        DIR* folder = ::opendir(QFile::encodeName(dir.path()).constData());
        while (const dirent* entry = ::readdir(folder)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") {
                names.append(DecodeFileName(name));
            }
        }
        ::closedir(folder);
        names.sort();
        return names;
    }

    // mkfifo fails if the name already exists, and the EXPECT reports that.
    QString Fifo(const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(::mkfifo(path.toUtf8().constData(), 0600), 0);
        return path;
    }

    // Binding a Unix socket is what creates a socket file. Closing the descriptor leaves that file
    // in place, which is all these tests need.
    QString Socket(const QString& name) {
        const QString path = dir.filePath(name);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed, and at most size − 1 bytes are copied, so the last byte stays
        // the terminator.
        std::strncpy(address.sun_path, path.toUtf8().constData(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        return path;
    }

    // What lies under the folder, through its subfolders, as lstat and readlink see it.
    struct Entry {
        // A named pipe or a socket stays 'o'.
        char kind;  // 'f'ile, 'd'irectory, 'l'ink, 'o'ther
        // Only the permission bits (mode & 07777), so the kind does not count twice.
        unsigned mode;
        unsigned uid;
        unsigned gid;
        QByteArray data;  // a file's content, a link's target
        bool operator==(const Entry&) const = default;
        // Lets GoogleTest print a readable entry when two snapshots differ, with the mode in
        // octal.
        friend void PrintTo(const Entry& e, std::ostream* out) {
            *out << e.kind << ' ' << std::oct << e.mode << std::dec << ' ' << e.uid << ':' << e.gid
                 << " \"" << e.data.toStdString() << '"';
        }
    };
    using Snapshot = std::map<std::string, Entry>;

    // Keys are paths relative to the test folder, such as "sub/up". lstat records a link itself
    // rather than what it leads to. Each subfolder's entries are merged in under its prefix, next
    // to the folder's own entry.
    Snapshot Take(const QByteArray& folder = {}) const {
        Snapshot entries;
        const QByteArray root = QFile::encodeName(dir.path()) + '/';
        DIR* opened = ::opendir((root + folder).constData());
        while (const dirent* entry = ::readdir(opened)) {
            const QByteArray name = folder + entry->d_name;
            if (qstrcmp(entry->d_name, ".") == 0 || qstrcmp(entry->d_name, "..") == 0) {
                continue;
            }
            struct stat info {};
            ::lstat((root + name).constData(), &info);
            // Starts as 'o'ther; the branches below refine it.
            Entry e{'o', info.st_mode & 07777u, info.st_uid, info.st_gid, {}};
            if (S_ISREG(info.st_mode)) {
                e.kind = 'f';
                QFile file(QFile::decodeName(root + name));
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                e.data = file.readAll();
            } else if (S_ISLNK(info.st_mode)) {
                e.kind = 'l';
                // A link's mode is zeroed so that comparisons see only its kind and target.
                e.mode = 0;
                char target[PATH_MAX];
                const ssize_t size = ::readlink((root + name).constData(), target, sizeof target);
                // readlink adds no terminator, so the size it returns bounds the array.
                e.data = QByteArray(target, size);
            } else if (S_ISDIR(info.st_mode)) {
                e.kind = 'd';
                // Keys are distinct paths, so merge loses nothing.
                entries.merge(Take(name + '/'));
            }
            entries.emplace(name.toStdString(), e);
        }
        ::closedir(opened);
        return entries;
    }

    QString Link(const QString& name, const QByteArray& target) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(::symlink(target.constData(), QFile::encodeName(path).constData()), 0);
        return path;
    }

    QTemporaryDir dir;
};

// Named pipes and devices would block an open or a read; none of them is opened for good.
TEST_F(FileAccessTest, ReadingRefusesWhatIsNotARegularFile) {
    // The folder for the "c'est un dossier" case.
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    struct Case {
        QString path;
        QString reason;
    };
    // The last case goes through a regular file as if it were a folder.
    const Case cases[] = {
        {Fifo(QStringLiteral("pipe")),
         QStringLiteral("c'est un tube nommé, pas un fichier ordinaire")},
        {Socket(QStringLiteral("socket")),
         QStringLiteral("c'est une socket, pas un fichier ordinaire")},
        {QStringLiteral("/dev/null"),
         QStringLiteral("c'est un périphérique, pas un fichier ordinaire")},
        {QStringLiteral("/dev/zero"),
         QStringLiteral("c'est un périphérique, pas un fichier ordinaire")},
        {dir.filePath(QStringLiteral("folder")), QStringLiteral("c'est un dossier")},
        {dir.filePath(QStringLiteral("absent")), QStringLiteral("le fichier n'existe pas")},
        {Make(QStringLiteral("plain"), "x") + QStringLiteral("/under"),
         QStringLiteral("un élément du chemin n'est pas un dossier")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Because content starts as "unchanged", the test can prove that a refused read leaves the
        // out-parameter alone.
        QByteArray content = "unchanged";
        QString reason;
        EXPECT_FALSE(ReadRegularFile(c.path, &content, &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(content, "unchanged");
        // NotRegularFileReason must give the same text as a refused read.
        EXPECT_EQ(NotRegularFileReason(c.path), c.reason);
    }
}

TEST_F(FileAccessTest, ReadsARegularFileByItsRealName) {
    // Built from bytes: the folder's encoded path plus 0xE9. Decoding then yields the unit 0xDCE9,
    // which no UTF-8 path can spell.
    const QString odd = DecodeFileName(QFile::encodeName(dir.path()) + "/caf\xe9");
    {
        // Qt cannot name this file: it is created through its bytes.
        const int fd = ::open(EncodeFileName(odd).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "fern", 4), 4);
        ::close(fd);
    }
    QByteArray content;
    QString reason;
    EXPECT_TRUE(ReadRegularFile(odd, &content, &reason));
    EXPECT_EQ(content, "fern");
    // A null content pointer is accepted: the call still succeeds on a readable regular file.
    EXPECT_TRUE(ReadRegularFile(odd, nullptr, &reason));
    EXPECT_TRUE(FileExists(odd));
    // "caf\xc3\xa9" is a different byte string from "caf\xe9", so it must not be found.
    EXPECT_FALSE(FileExists(DecodeFileName(QFile::encodeName(dir.path()) + "/caf\xc3\xa9")));
}

// Saving through a link must replace the link's target, keep the link a link and keep the target's
// mode 0640.
TEST_F(FileAccessTest, WritingReplacesTheWholeFileAndKeepsItsPermissions) {
    const QString target = Make(QStringLiteral("fern.png"), "old picture");
    ASSERT_EQ(::chmod(target.toUtf8().constData(), 0640), 0);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    QString reason;
    ASSERT_TRUE(WriteFileWhole(link, "new picture", &reason)) << reason.toStdString();
    EXPECT_EQ(Content(target), "new picture");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat info {};
    ASSERT_EQ(::stat(target.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const QString odd = DecodeFileName(QFile::encodeName(dir.path()) + "/caf\xe9.png");
    // Empty content still creates the file with size 0.
    ASSERT_TRUE(WriteFileWhole(odd, "", &reason));
    EXPECT_EQ(::stat(EncodeFileName(odd).constData(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    // Exactly three names, so nothing temporary is left beside them.
    EXPECT_EQ(Entries(), (QStringList{DecodeFileName("caf\xe9.png"), "fern.png", "link"}));
}

// A failed write leaves the target as it was and nothing beside it.
TEST_F(FileAccessTest, AFailedWriteChangesNothing) {
    const QString target = Make(QStringLiteral("fern.png"), "old picture");
    const QString pipe = Fifo(QStringLiteral("pipe"));
    const QString plain = Make(QStringLiteral("plain"), "x");
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    struct Case {
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {pipe, QStringLiteral("c'est un tube nommé, pas un fichier ordinaire")},
        {QStringLiteral("/dev/null"),
         QStringLiteral("c'est un périphérique, pas un fichier ordinaire")},
        {dir.filePath(QStringLiteral("folder")), QStringLiteral("c'est un dossier")},
        {dir.filePath(QStringLiteral("missing/fern.png")),
         QStringLiteral("le dossier n'existe pas")},
        {plain + QStringLiteral("/fern.png"),
         QStringLiteral("un élément du chemin n'est pas un dossier")},
        {dir.filePath(QString(300, QLatin1Char('n'))), QStringLiteral("le nom est trop long")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString reason;
        EXPECT_FALSE(WriteFileWhole(c.path, "new picture", &reason));
        EXPECT_EQ(reason, c.reason);
    }
    // The pipe is still not a regular file, and the folder is still a folder.
    EXPECT_EQ(QFileInfo(pipe).isFile(), false);
    EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());

    // The disk fills up half-way: here a file-size limit stands for it.
    rlimit saved{};
    // The limit is read first so it can be restored.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ keeps the process alive; the write past the limit then fails with an error
    // instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 4096 bytes, far below the 100000 written below.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString reason;
    const bool written = WriteFileWhole(target, QByteArray(100000, 'p'), &reason);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, QStringLiteral("le fichier dépasse la taille permise"));
    EXPECT_EQ(Content(target), "old picture");
    // Exactly the four names: nothing temporary remains beside fern.png.
    EXPECT_EQ(Entries(), (QStringList{"fern.png", "folder", "pipe", "plain"}));

    // Told to stop (a signal came): a content of several chunks stops before its first, an
    // empty one just before the rename; the temporary file goes either way.
    const std::atomic<bool> stop{true};
    for (const QByteArray& content : {QByteArray(3 << 20, 'p'), QByteArray()}) {
        SCOPED_TRACE(content.size());
        EXPECT_FALSE(WriteFileWhole(target, content, &reason, &stop));
        EXPECT_EQ(reason, QStringLiteral("l'écriture a été interrompue"));
        EXPECT_EQ(Content(target), "old picture");
        EXPECT_EQ(Entries(), (QStringList{"fern.png", "folder", "pipe", "plain"}));
    }
}

// A save goes through links to the file they lead to, which it replaces or creates in that
// file's own folder; the links stay as they were. A loop, a missing folder or a file without
// write permission is refused, and then nothing under the folder changes.
TEST_F(FileAccessTest, WritingFollowsLinksAndLeavesAProtectedFileAlone) {
    const QString fern = Make(QStringLiteral("fern.ifs"), "old fern");
    ASSERT_EQ(::chmod(QFile::encodeName(fern).constData(), 0640), 0);
    const QString locked = Make(QStringLiteral("locked.ifs"), "locked fern");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0444), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    Link(QStringLiteral("to-fern"), "fern.ifs");
    Link(QStringLiteral("chain"), "to-fern");
    Link(QStringLiteral("sub/up"), "../chain");
    Link(QStringLiteral("dangling"), "sub/made.ifs");
    Link(QStringLiteral("absolute"), QFile::encodeName(dir.path()) + "/sub/absolute.ifs");
    // The two links point at each other, so following them never ends and the save is refused.
    Link(QStringLiteral("loop-a"), "loop-b");
    Link(QStringLiteral("loop-b"), "loop-a");
    Link(QStringLiteral("nowhere"), "missing/lost.ifs");
    Link(QStringLiteral("to-locked"), "locked.ifs");

    const QString loop =
        QStringLiteral("les liens symboliques forment une boucle ou une chaîne trop longue");
    const QString protectedFile = QStringLiteral(
        "le fichier est protégé en écriture (pour le remplacer, autorisez-en l'écriture)");
    struct Case {
        const char* path;     // saved to
        const char* written;  // the file that receives the content, none when refused
        QString reason;
    };
    // "sub/up" resolves "../chain" from inside sub, then through to-fern, to fern.ifs. "dangling"
    // and "absolute" create files that did not exist.
    const Case cases[] = {
        {"to-fern", "fern.ifs", {}},
        {"chain", "fern.ifs", {}},
        {"sub/up", "fern.ifs", {}},
        {"dangling", "sub/made.ifs", {}},
        {"absolute", "sub/absolute.ifs", {}},
        {"loop-a", nullptr, loop},
        {"nowhere", nullptr, QStringLiteral("le dossier n'existe pas")},
        {"locked.ifs", nullptr, protectedFile},
        {"to-locked", nullptr, protectedFile},
    };
    // umask can only be read by setting it, so it is set to 0 and put back. The saved mask
    // predicts a new file's mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Taken before each case, because earlier cases create files such as sub/made.ifs.
        const Snapshot before = Take();
        const QByteArray content = QByteArray("saved through ") + c.path;
        QString reason;
        EXPECT_EQ(WriteFileWhole(dir.filePath(QString::fromUtf8(c.path)), content, &reason),
                  c.reason.isEmpty());
        EXPECT_EQ(reason, c.reason);
        Snapshot expected = before;
        if (c.written != nullptr) {
            const auto old = before.find(c.written);
            // A file that existed keeps its mode, owner and group. A new one gets 0666 minus the
            // umask and the effective ids.
            expected[c.written] =
                old != before.end()
                    ? Entry{'f', old->second.mode, old->second.uid, old->second.gid, content}
                    : Entry{'f', 0666u & ~mask, ::geteuid(), ::getegid(), content};
        }
        // Comparing the whole tree also proves that the links are unchanged and that nothing extra
        // was created.
        EXPECT_EQ(Take(), expected);
    }
}

// The superuser saves a file of another user's: the file stays theirs, with its group.
TEST_F(FileAccessTest, AReplacedFileKeepsItsOwnerAndGroup) {
    // Only root may give a file to another user.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a file to another user";
    }
    const QString theirs = Make(QStringLiteral("theirs.ifs"), "their fern");
    const QByteArray name = QFile::encodeName(theirs);
    // The file gets a uid and gid other than root's, so a replacement left with root's ids would
    // show up.
    ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    Link(QStringLiteral("link"), "theirs.ifs");
    // The save is checked both directly and through a link.
    for (const QString& path : {theirs, dir.filePath(QStringLiteral("link"))}) {
        QString reason;
        ASSERT_TRUE(WriteFileWhole(path, "saved by root", &reason)) << reason.toStdString();
        const Snapshot after = Take();
        EXPECT_EQ(after.at("theirs.ifs"), (Entry{'f', 0640, 65534, 65534, "saved by root"}));
        EXPECT_EQ(after.at("link").kind, 'l');
    }
}

// Common errno values get French sentences.
TEST(FileErrorReasonTest, SpeaksFrenchForTheCommonErrors) {
    EXPECT_EQ(FileErrorReason(EROFS),
              QStringLiteral("le système de fichiers est en lecture seule"));
    EXPECT_EQ(FileErrorReason(EPERM), QStringLiteral("l'opération n'est pas permise"));
    EXPECT_EQ(FileErrorReason(ENOSPC), QStringLiteral("le disque est plein"));
    EXPECT_EQ(FileErrorReason(EACCES),
              QStringLiteral("vous n'avez pas l'autorisation d'y accéder"));
    // Removing a folder that still holds something.
    EXPECT_EQ(FileErrorReason(ENOTEMPTY), QStringLiteral("le dossier n'est pas vide"));
    // Others fall back to the C library's text rather than to nothing.
    EXPECT_EQ(FileErrorReason(EPIPE), QString::fromLocal8Bit(std::strerror(EPIPE)));
}

}  // namespace
