#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QSettings;

// The most recently opened or saved files, most recent first, kept in the per-user settings
// under "Recent File List" as File1, File2, ... as absolute paths (the bytes of a name that is
// not valid UTF-8). The settings are written at every change, so that a program ended by a
// signal or a lost display keeps its list. Several instances of the program share the stored
// list: each change is made to the list as stored at that moment, which the instance then
// holds, so that no instance drops the entries of another.
class RecentFileList {
public:
    explicit RecentFileList(int capacity) : capacity_(capacity) {}

    // Reads the entries back, leaving out any longer than the system's path limit.
    void ReadList();

    // Puts a file at the top, dropping an older entry for the same file and the oldest beyond
    // the capacity.
    void Add(const QString& path);
    // Drops the file of that entry.
    void Remove(int index);

    const QStringList& Files() const { return files_; }

private:
    QStringList Read(const QSettings& settings) const;
    void Update(const std::function<void(QStringList&)>& change);

    int capacity_;
    QStringList files_;
};
