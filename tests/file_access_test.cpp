#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <string_view>

#include "FileAccess.h"
#include "FileNames.h"

namespace {

// A string of UTF-16 units as they are, lone surrogates included.
QString Units(std::u16string_view units) {
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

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

TEST(FileNamesTest, AbsoluteNamesKeepUndecodedBytesAndAnyLength) {
    const QString odd = DecodeFileName("caf\xe9");
    const QString current = DecodeFileName(QDir::currentPath().toUtf8());
    const QString deep = QStringLiteral("d/").repeated(3000) + QStringLiteral("f");
    EXPECT_EQ(AbsoluteFileName(odd), current + QLatin1Char('/') + odd);
    EXPECT_EQ(AbsoluteFileName(QStringLiteral("/a//b/./c/../") + odd),
              QStringLiteral("/a/b/") + odd);
    EXPECT_EQ(AbsoluteFileName(deep), current + QLatin1Char('/') + deep);
    EXPECT_EQ(AbsoluteFileName(QString()), QString());
}

class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Qt cannot remove names it cannot decode: the folder is emptied through the bytes.
    void TearDown() override {
        ::nftw(
            QFile::encodeName(dir.path()).constData(),
            [](const char* path, const struct stat*, int, FTW* at) {
                return at->level > 0 ? ::remove(path) : 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }

    QString Make(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QByteArray Content(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

    // The folder's entries as the system names them (Qt's listing skips names it cannot
    // decode).
    QStringList Entries() const {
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

    QString Fifo(const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(::mkfifo(path.toUtf8().constData(), 0600), 0);
        return path;
    }

    QString Socket(const QString& name) {
        const QString path = dir.filePath(name);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.toUtf8().constData(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        return path;
    }

    QTemporaryDir dir;
};

// Named pipes and devices would block an open or a read; none of them is opened for good.
TEST_F(FileAccessTest, ReadingRefusesWhatIsNotARegularFile) {
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    struct Case {
        QString path;
        QString reason;
    };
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
        QByteArray content = "unchanged";
        QString reason;
        EXPECT_FALSE(ReadRegularFile(c.path, &content, &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(content, "unchanged");
        EXPECT_EQ(NotRegularFileReason(c.path), c.reason);
    }
}

TEST_F(FileAccessTest, ReadsARegularFileByItsRealName) {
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
    EXPECT_TRUE(ReadRegularFile(odd, nullptr, &reason));
    EXPECT_TRUE(FileExists(odd));
    EXPECT_FALSE(FileExists(DecodeFileName(QFile::encodeName(dir.path()) + "/caf\xc3\xa9")));
}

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
    ASSERT_TRUE(WriteFileWhole(odd, "", &reason));
    EXPECT_EQ(::stat(EncodeFileName(odd).constData(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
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
    EXPECT_EQ(QFileInfo(pipe).isFile(), false);
    EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());

    // The disk fills up half-way: here a file-size limit stands for it.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString reason;
    const bool written = WriteFileWhole(target, QByteArray(100000, 'p'), &reason);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, QStringLiteral("le fichier dépasse la taille permise"));
    EXPECT_EQ(Content(target), "old picture");
    EXPECT_EQ(Entries(), (QStringList{"fern.png", "folder", "pipe", "plain"}));
}

TEST(FileErrorReasonTest, SpeaksFrenchForTheCommonErrors) {
    EXPECT_EQ(FileErrorReason(EROFS),
              QStringLiteral("le système de fichiers est en lecture seule"));
    EXPECT_EQ(FileErrorReason(EPERM), QStringLiteral("l'opération n'est pas permise"));
    EXPECT_EQ(FileErrorReason(ENOSPC), QStringLiteral("le disque est plein"));
    EXPECT_EQ(FileErrorReason(EACCES),
              QStringLiteral("vous n'avez pas l'autorisation d'y accéder"));
    // Others fall back to the C library's text rather than to nothing.
    EXPECT_EQ(FileErrorReason(EPIPE), QString::fromLocal8Bit(std::strerror(EPIPE)));
}

}  // namespace
