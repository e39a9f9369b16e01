#pragma once

#include <QSettings>
#include <memory>

// The per-user settings (QSettings under the organisation's and the application's names), or
// none when one of the files they are read from exists and is not a regular file: opening a
// named pipe would hold the program until something writes into it. The program then runs on
// its defaults and leaves those files alone, saying so on standard error once for as long as
// such a file stays.
std::unique_ptr<QSettings> OpenSettings();

// Empty when the settings can be kept; otherwise why they cannot, in French: their file is
// protected, their folder cannot be made or written to, or the disk is full. Tried with a
// small file of its own beside the settings, removed at once.
QString SettingsNotKeptReason();
