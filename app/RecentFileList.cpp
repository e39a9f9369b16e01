#include "RecentFileList.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>
#include <climits>
#include <ctime>

#include "FileNames.h"
#include "Settings.h"

namespace {
const QString SECTION = QStringLiteral("Recent File List");

// How long a change waits for another instance's change of the list before it goes ahead.
constexpr int LOCK_WAIT_MS = 2000;

QString EntryKey(int index) {
    return SECTION + QStringLiteral("/File") + QString::number(index + 1);
}

// A name that is not valid UTF-8 is kept as its bytes, which a settings string cannot hold.
QVariant Stored(const QString& path) {
    return HasUndecodedBytes(path) ? QVariant(EncodeFileName(path)) : QVariant(path);
}

QString Decode(const QVariant& value) {
    return value.typeId() == QMetaType::QByteArray ? DecodeFileName(value.toByteArray())
                                                   : value.toString();
}

// QSettings sees that another process changed its file by the file's size and time of change,
// and the system stamps that time from a clock that moves in ticks of a few milliseconds: two
// lists of the same size written within one tick would look alike. So the list is written only
// once the clock is past the file's stamp, by a millisecond as QSettings compares them.
void WaitPastChangeTime(const QString& file) {
    struct stat info {};
    if (::stat(EncodeFileName(file).constData(), &info) != 0) {
        return;
    }
    timespec stamp = info.st_mtim;
    stamp.tv_nsec += 1000000;
    for (int tries = 0; tries < 100; ++tries) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec * 1000000000LL + now.tv_nsec > stamp.tv_sec * 1000000000LL + stamp.tv_nsec) {
            return;
        }
        QThread::msleep(1);
    }
}
}  // namespace

QStringList RecentFileList::Read(const QSettings& settings) const {
    QStringList files;
    for (int i = 0; i < capacity_; ++i) {
        const QString path = Decode(settings.value(EntryKey(i)));
        // A name the system could not open (past its path limit) is not offered.
        if (!path.isEmpty() && EncodeFileName(path).size() < PATH_MAX) {
            files.append(path);
        }
    }
    return files;
}

void RecentFileList::ReadList() {
    const auto settings = OpenSettings();
    files_ = settings ? Read(*settings) : QStringList();
}

void RecentFileList::Update(const std::function<void(QStringList&)>& change) {
    const auto settings = OpenSettings();
    if (!settings) {
        // The settings are left alone: the list lives in this instance only.
        change(files_);
        files_ = files_.mid(0, capacity_);
        return;
    }
    // The stored list is read, changed and written back while no other instance does the
    // same. A lock that cannot be had in time (an instance stopped while holding it) does not
    // hold the change back.
    const QString file = settings->fileName();
    QDir().mkpath(QFileInfo(file).path());
    QLockFile lock(file + QStringLiteral("-recent.lock"));
    lock.tryLock(LOCK_WAIT_MS);
    WaitPastChangeTime(file);
    settings->sync();
    files_ = Read(*settings);
    change(files_);
    files_ = files_.mid(0, capacity_);
    settings->remove(SECTION);
    for (int i = 0; i < files_.size(); ++i) {
        settings->setValue(EntryKey(i), Stored(files_.at(i)));
    }
    settings->sync();
}

void RecentFileList::Add(const QString& path) {
    const QString absolute = AbsoluteFileName(path);
    Update([&](QStringList& files) {
        files.removeAll(absolute);
        files.prepend(absolute);
    });
}

void RecentFileList::Remove(int index) {
    if (index >= 0 && index < files_.size()) {
        const QString path = files_.at(index);
        Update([&](QStringList& files) { files.removeAll(path); });
    }
}
