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

// Asks whether to save a modified document before it goes: "Oui", "Non" or "Annuler".
enum class SaveAnswer { Yes, No, Cancel };
SaveAnswer AskSaveChanges(QWidget* parent, const QString& text);

using QuestionHandler = std::function<SaveAnswer(QWidget* parent, const QString& text)>;
// Installs a handler in place of the question box (an empty one restores the box); returns the
// previous handler.
QuestionHandler SetQuestionHandler(QuestionHandler handler);

// A word for the main window's status bar, such as why a change was not applied. Until the
// window installs its handler, the last word waits and TakePendingStatusNotice hands it over.
void ShowStatusNotice(const QString& text);

using StatusNoticeHandler = std::function<void(const QString& text)>;
// Installs the status bar's handler (an empty one makes notices wait again); returns the
// previous handler.
StatusNoticeHandler SetStatusNoticeHandler(StatusNoticeHandler handler);
// The notice given while no handler was installed, once; empty when there is none.
QString TakePendingStatusNotice();
