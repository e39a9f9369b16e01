#pragma once

#include <QString>
#include <QStringList>

// The most recently opened or saved files, most recent first, kept in the per-user settings
// under "Recent File List" as File1, File2, ...
class RecentFileList {
public:
    explicit RecentFileList(int capacity) : capacity_(capacity) {}

    void ReadList();
    void WriteList() const;

    // Puts a file at the top, dropping an older entry for the same file and the oldest beyond
    // the capacity.
    void Add(const QString& path);
    void Remove(int index);

    const QStringList& Files() const { return files_; }
    int Capacity() const { return capacity_; }

private:
    int capacity_;
    QStringList files_;
};
