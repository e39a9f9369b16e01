#pragma once

#include <QObject>
#include <QString>

#include "CmdTarget.h"

// The document of the main window. It carries no data: the fern belongs to no document, so
// New, Open and Save leave the picture as it is.
class CVandrelDoc : public QObject, public CCmdTarget {
    Q_OBJECT

public:
    using QObject::QObject;

    bool OnNewDocument();
    bool OnCmdMsg(int id, bool execute) override;

    QString PathName() const { return pathName_; }
    bool IsModified() const { return modified_; }
    // The file's name, or the untitled name "Sans titre".
    QString Title() const;

signals:
    void titleChanged();

private:
    QString pathName_;
    bool modified_ = false;
};
