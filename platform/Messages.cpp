#include "Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace {
MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}

QuestionHandler& Questions() {
    static QuestionHandler handler;
    return handler;
}

StatusNoticeHandler& Notices() {
    static StatusNoticeHandler handler;
    return handler;
}

QString& PendingNotice() {
    static QString text;
    return text;
}
}  // namespace

void ShowMessage(QWidget* parent, const QString& text) {
    if (Handler()) {
        Handler()(parent, text);
        return;
    }
    QMessageBox::warning(parent, QApplication::applicationName(), text);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    MessageHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

SaveAnswer AskSaveChanges(QWidget* parent, const QString& text) {
    if (Questions()) {
        return Questions()(parent, text);
    }
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                    QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes) {
        return SaveAnswer::Yes;
    }
    return box.clickedButton() == no ? SaveAnswer::No : SaveAnswer::Cancel;
}

QuestionHandler SetQuestionHandler(QuestionHandler handler) {
    QuestionHandler previous = std::move(Questions());
    Questions() = std::move(handler);
    return previous;
}

void ShowStatusNotice(const QString& text) {
    if (Notices()) {
        Notices()(text);
    } else {
        PendingNotice() = text;
    }
}

StatusNoticeHandler SetStatusNoticeHandler(StatusNoticeHandler handler) {
    StatusNoticeHandler previous = std::move(Notices());
    Notices() = std::move(handler);
    return previous;
}

QString TakePendingStatusNotice() {
    return std::exchange(PendingNotice(), QString());
}
