#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

// File access that never blocks on what is not a regular file and never leaves a half-written
// file behind, with the reasons of failures in French. Paths are Qt strings that name the
// file through DecodeFileName/EncodeFileName (FileNames.h), so names that are not valid UTF-8
// work too.

// Why a file operation failed, in French, from the system's error number; an error without a
// French text of its own falls back to the C library's.
QString FileErrorReason(int error);

// Whether something exists under that name (a dangling link does not count).
bool FileExists(const QString& path);

// Empty when the path names a regular file (after following links); otherwise why it cannot be
// used as one: it does not exist, it is a folder, a named pipe, a socket or a device...
QString NotRegularFileReason(const QString& path);

// Opens an existing regular file without ever waiting on it (a named pipe, socket or device is
// refused, never opened for good) and, when content is given, reads it whole. Returns false
// with the reason in French otherwise.
bool ReadRegularFile(const QString& path, QByteArray* content, QString* reason);

// Writes content to the file whole or not at all: into a new file in the same folder, flushed
// to the disk and then renamed over the target, which a failure leaves untouched. A target
// that exists and is not a regular file (folder, named pipe, device) is refused as it is, and
// so is a file without write permission. Links are followed, through a chain and to a file
// still to be created, and stay links: the file they lead to is written in its own folder. A
// new file gets the usual permissions; a replaced one keeps its own, and its owner and group
// as far as the process may give them. When `cancel` is given and set before the rename (it is
// read between chunks of the content and once more after the flush), the temporary file is
// removed, the target is left as it was, and the reason says the writing was interrupted.
bool WriteFileWhole(const QString& path, const QByteArray& content, QString* reason,
                    const std::atomic<bool>* cancel = nullptr);
