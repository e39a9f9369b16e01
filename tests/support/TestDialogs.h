#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "FileDialogs.h"
#include "ImageExport.h"
#include "Messages.h"
#include "Program.h"

// Dialogs that answer in the user's place. An answer left empty shows the real dialog, except the
// question whether to save, which answers "Non" so that a test that leaves the fern changed and
// then closes, opens or starts anew is not kept waiting.
class TestDialogs : public UserDialogs {
public:
    std::function<void(QWidget* parent, const QString& text)> message;
    std::function<SaveAnswer(QWidget* parent, const QString& text)> question =
        [](QWidget*, const QString&) { return SaveAnswer::No; };
    // The name to open (`opening`) or to save under, offered `suggested`; saving answers as a
    // user who keeps the IFS filter.
    std::function<QString(bool opening, const QString& suggested)> fileName;

    void ShowMessage(QWidget* parent, const QString& text) override {
        if (message) {
            message(parent, text);
        } else {
            UserDialogs::ShowMessage(parent, text);
        }
    }
    SaveAnswer AskSaveChanges(QWidget* parent, const QString& text) override {
        return question ? question(parent, text) : UserDialogs::AskSaveChanges(parent, text);
    }
    QString AskOpenFernFileName(QWidget* parent, const QStringList& places) override {
        return fileName ? fileName(true, QString())
                        : UserDialogs::AskOpenFernFileName(parent, places);
    }
    QString AskSaveFernFileName(QWidget* parent, const QString& suggested) override {
        if (!fileName) {
            return UserDialogs::AskSaveFernFileName(parent, suggested);
        }
        const QString path = fileName(false, suggested);
        return path.isEmpty() ? path : WithIfsExtension(path);
    }
};

// The export's dialogs answered by `choice`, given the name suggested; empty shows the real ones.
class TestExportDialogs : public ExportDialogs {
public:
    std::function<ExportChoice(const QString& suggested)> choice;

    ExportChoice AskChoice(QWidget* parent, const QString& suggested, ExportRendering current,
                           QSize viewSize) override {
        return choice ? choice(suggested)
                      : ExportDialogs::AskChoice(parent, suggested, current, viewSize);
    }
};

// Services for a program of the tests: the dialogs above.
inline ProgramServices TestServices() {
    return {std::make_unique<TestDialogs>(), std::make_unique<TestExportDialogs>()};
}

// The test dialogs of a program made with TestServices.
inline TestDialogs& TestDialogsOf(Program& program) {
    return dynamic_cast<TestDialogs&>(program.Dialogs());
}
inline TestExportDialogs& TestExportDialogsOf(Program& program) {
    return dynamic_cast<TestExportDialogs&>(program.Export());
}
