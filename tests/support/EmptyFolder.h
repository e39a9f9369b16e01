#pragma once

#include <ftw.h>
#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <cstdio>

// Removes everything under a folder, through the bytes of the names: a temporary folder of
// Qt's cannot remove a name that is not valid UTF-8, and would be left behind.
inline void EmptyFolder(const QString& folder) {
    ::nftw(
        QFile::encodeName(folder).constData(),
        [](const char* path, const struct stat*, int, FTW* at) {
            return at->level > 0 ? std::remove(path) : 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}
