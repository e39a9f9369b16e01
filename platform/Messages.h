#pragma once

#include <QString>
#include <functional>

class QWidget;

// Reports a problem to the user in a message box captioned with the application's name.
// Tests replace the box with a handler of their own.
void ShowMessage(QWidget* parent, const QString& text);

using MessageHandler = std::function<void(QWidget* parent, const QString& text)>;
// Installs a handler in place of the message box (an empty one restores the box); returns the
// previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);
