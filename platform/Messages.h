#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Asks whether to save a modified document before it goes: "Oui", "Non" or "Annuler".
enum class SaveAnswer { Yes, No, Cancel };

// What the windows ask of the user: a message box captioned with the application's name, the
// question whether to save, and the names of the fern's files to open or save under. This class
// shows the real dialogs; a test gives the program an object of its own that answers in the
// user's place. Main thread.
class UserDialogs {
public:
    UserDialogs() = default;
    virtual ~UserDialogs() = default;
    UserDialogs(const UserDialogs&) = delete;
    UserDialogs& operator=(const UserDialogs&) = delete;

    // Reports a problem to the user.
    virtual void ShowMessage(QWidget* parent, const QString& text);
    virtual SaveAnswer AskSaveChanges(QWidget* parent, const QString& text);
    // A fern file to open ("Fichiers IFS (*.ifs)" first, then all files, with `places` in the
    // side bar), or a name to save under (".ifs" added while the IFS filter is chosen); empty
    // when the user cancels.
    virtual QString AskOpenFernFileName(QWidget* parent, const QStringList& places);
    virtual QString AskSaveFernFileName(QWidget* parent, const QString& suggested);
};

// Words for the main window's status bar, such as why a change was not applied. The window
// connects its display; until then, and after it disconnects, the last word waits and
// TakePending hands it over once. Main thread.
class StatusNotices {
public:
    using Display = std::function<void(const QString& text)>;

    void Show(const QString& text);
    // Shows the notices from now on in `display`; an empty one makes them wait again.
    void Connect(Display display);
    // The notice given while no display was connected, once; empty when there is none.
    QString TakePending();

private:
    Display display_;
    QString pending_;
};
