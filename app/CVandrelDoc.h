#pragma once

#include <QObject>
#include <QString>

#include "CmdTarget.h"
#include "FernFile.h"

class FernOwner;
class StatusNotices;
class UserDialogs;

class QWidget;

// The document of the main window: the fern's maps and view, stored as IFS text. Opening an
// IFS file replaces the fern; an empty file (as saved when documents held nothing) or a file of
// another kind opens without changing it. The document is modified while the maps differ from
// those it last opened or saved.
class CVandrelDoc : public QObject, public CCmdTarget {
    Q_OBJECT

public:
    // Reports and asks the user through `dialogs`, and tells the status bar through `notices`.
    CVandrelDoc(FernOwner& owner, UserDialogs& dialogs, StatusNotices& notices,
                QObject* parent = nullptr)
        : QObject(parent), owner_(owner), dialogs_(dialogs), notices_(notices) {}

    // An untitled, unmodified document of the fern as it is.
    bool OnNewDocument();
    // Reads the file, never waiting on what is not a regular file, and puts its fern in the
    // model, redrawn from the first draw; reports why not and changes nothing otherwise.
    bool OnOpenDocument(const QString& path);
    // Writes the fern whole or not at all, never onto what is not a regular file; reports why
    // not and returns false otherwise, the file as it was.
    bool OnSaveDocument(const QString& path);
    // Saves under the document's path, or asks for one when there is none, when `ask` is set or
    // when the file holds something other than a fern.
    bool DoSave(bool ask);
    // Asks whether to save a modified document before it goes; false when the user cancels or
    // the save does not happen.
    bool SaveModified();
    void SetPathName(const QString& path);

    bool OnCmdMsg(int id, bool execute) override;

    QString PathName() const { return pathName_; }
    bool IsModified() const;
    // Whether the document's file is neither empty nor IFS text, and so must not be overwritten
    // without asking for a name.
    bool IsForeignFile() const { return foreign_; }
    // The file's name, or the untitled name "Sans titre".
    QString Title() const;
    // Compares the maps again and signals a change of the modified state.
    void CheckModified();

    void SetWindow(QWidget* window) { window_ = window; }

    // Reads a file as Open does: its kind and fern in `read`, or false with the French reason.
    static bool ReadFernFile(const QString& path, IfsReadResult* read, QString* reason);
    // The console's line for a file that ReadFernFile refused, with its reason.
    static QString ReadFailureLine(const QString& path, const QString& reason);
    // Why a file of another kind (text, XML, a picture) gives no figure, and what to do, in
    // French; its lines as ReadFernFile's reasons have them.
    static QString NoFigureReason();
    // Puts a fern read from a file in the model, as the undo step `name`, and draws its table
    // from the first draw, so that a file always gives the same picture. A file without a view
    // opens framed in the owner's frame (the view, or the picture of --render).
    static void ShowFigure(FernOwner& owner, const FernFigure& figure, const QString& name);
    // Takes IFS text as the figure, one undo step, framed when it records no view; otherwise
    // says why in French, naming the line, and changes nothing. A text of more than a
    // megabyte's worth of characters is refused at once, unread.
    bool PasteFigure(const QString& text);
    // Edition, Coller: the clipboard's text.
    void OnEditPaste();

signals:
    void titleChanged();
    void modifiedChanged(bool modified);
    // A file was opened or saved as this document, for the recent-file list.
    void pathChosen(const QString& path);

private:
    FernOwner& owner_;
    UserDialogs& dialogs_;
    StatusNotices& notices_;
    void MarkClean();

    QString pathName_;
    FernFigure clean_;
    bool foreign_ = false;
    bool modified_ = false;
    QWidget* window_ = nullptr;
};
