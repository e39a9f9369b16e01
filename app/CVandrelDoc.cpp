/*
 * Reads, writes and tracks the state of the document whose fern lives in the FernOwner. Opening
 * runs ReadFernFile, then ShowFigure to load a figure into the owner, then MarkClean, which
 * snapshots the owner's figure into clean_. IsModified compares the owner's current figure against
 * that snapshot. Saving runs DoSave, then OnSaveDocument (CanBeWritten, WriteIfs, WriteFileWhole),
 * then SetPathName, which emits titleChanged and pathChosen. foreign_ marks a file that brought no
 * figure, and it makes DoSave ask for a name. Commands arrive through OnCmdMsg and its static
 * route table.
 */
#include "CVandrelDoc.h"

#include <sys/stat.h>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <string>

#include "FernModel.h"
#include "FernOwner.h"
#include "FileAccess.h"
#include "FileDialogs.h"
#include "FileNames.h"
#include "Messages.h"
#include "ResourceIds.h"

namespace {

// The bound of a fern file for a pasted text, in characters: a larger one is refused before it is
// read.
constexpr qsizetype MAX_PASTE_CHARS = MAX_FERN_FILE;

}  // namespace

// The fern on screen stays as it is; MarkClean makes it the clean state, and titleChanged lets the
// title become "Sans titre" now that the path is empty.
bool CVandrelDoc::OnNewDocument() {
    pathName_.clear();
    foreign_ = false;
    MarkClean();
    emit titleChanged();
    return true;
}

bool CVandrelDoc::ReadFernFile(const QString& path, IfsReadResult* read, QString* reason) {
    // A regular file larger than MAX_FERN_FILE is classed as Foreign from its stat size, without
    // being read or parsed, and true comes back: opening it succeeds but changes no figure. When
    // stat fails, the path falls through to ReadRegularFile, which gives the reason.
    struct stat status {};
    if (::stat(EncodeFileName(path).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size > MAX_FERN_FILE) {
        *read = IfsReadResult{IfsReadResult::Kind::Foreign, {}, 0, {}};
        return true;
    }
    QByteArray content;
    // The hint is appended to ReadRegularFile's reason without a final full stop, because the
    // caller's message supplies it.
    if (!ReadRegularFile(path, &content, reason)) {
        *reason += QStringLiteral(".\nChoisissez un fichier ordinaire que vous pouvez lire");
        return false;
    }
    *read = content.size() > MAX_FERN_FILE
                ? IfsReadResult{IfsReadResult::Kind::Foreign, {}, 0, {}}
                : ReadIfs(std::string_view(content.constData(),
                                           static_cast<std::size_t>(content.size())));
    // Only Invalid is a failure, and its reason replaces whatever was there. Figure, Empty and
    // Foreign all return true, and read->kind tells the caller which case it is.
    if (read->kind == IfsReadResult::Kind::Invalid) {
        *reason = QString::fromStdString(read->message) +
                  QStringLiteral(".\nCorrigez le fichier ou choisissez-en un autre");
        return false;
    }
    return true;
}

QString CVandrelDoc::ReadFailureLine(const QString& path, const QString& reason) {
    // The reason is copied, and its line breaks become spaces, so the console gets one line:
    // "x.\nChoisissez…" gives "… : x. Choisissez….".
    return QStringLiteral("impossible d'ouvrir le document %1 : %2.")
        .arg(path, QString(reason).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

QString CVandrelDoc::NoFigureReason() {
    return QStringLiteral(
        "le fichier ne contient aucune figure (ce n'est pas un texte IFS).\n"
        "Choisissez un fichier .ifs : un nom, « { », une ligne « a b c d e f "
        "p » par transformation, « } »");
}

void CVandrelDoc::ShowFigure(FernOwner& owner, const FernFigure& figure, const QString& name) {
    // The figure becomes one undo step named `name`; NoView::Fit frames a figure that records no
    // view.
    owner.Load(figure, StepKind::Open, name.toStdString(), NoView::Fit);
}

bool CVandrelDoc::OnOpenDocument(const QString& path) {
    IfsReadResult read;
    QString reason;
    if (!ReadFernFile(path, &read, &reason)) {
        dialogs_.ShowMessage(
            window_, QStringLiteral("Impossible d'ouvrir le document %1 :\n%2.").arg(path, reason));
        return false;
    }
    // An Empty file neither loads a figure nor sets foreign_, so the fern stays and a later Save
    // may overwrite that file.
    if (read.kind == IfsReadResult::Kind::Figure) {
        ShowFigure(owner_, read.figure,
                   QStringLiteral("l'ouverture de %1").arg(QFileInfo(path).fileName()));
    }
    foreign_ = read.kind == IfsReadResult::Kind::Foreign;
    // The file is open, to be saved under a name of its own, yet it brought no figure: the
    // user who picked the wrong file learns it here rather than from a fern that is not theirs.
    if (foreign_) {
        notices_.Show(QStringLiteral("%1 ne contient aucune figure : la figure affichée n'a "
                                     "pas changé. Ouvrez un fichier .ifs pour voir une figure.")
                          .arg(QFileInfo(path).fileName()));
    }
    // The snapshot is taken after loading, so the clean state is the figure just loaded, or the
    // unchanged one for Empty and Foreign files.
    MarkClean();
    return true;
}

bool CVandrelDoc::OnSaveDocument(const QString& path) {
    const FernFigure figure = owner_.Figure();
    // Never a file that opening would refuse.
    if (!CanBeWritten(figure)) {
        dialogs_.ShowMessage(window_,
                             QStringLiteral("Impossible d'enregistrer le document %1 :\nla figure "
                                            "contient un nombre infini ou indéfini, qu'un fichier "
                                            "ne peut pas garder.\nAucun fichier n'a été modifié ; "
                                            "corrigez les coefficients dans « Paramètres » ou "
                                            "ouvrez une autre figure.")
                                 .arg(path));
        return false;
    }
    QString reason;
    // The fern's name in the text is the file name without its last suffix: "a.b.ifs" gives "a.b".
    const std::string text = WriteIfs(figure, QFileInfo(path).completeBaseName().toStdString());
    if (!WriteFileWhole(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                        &reason)) {
        dialogs_.ShowMessage(window_,
                             QStringLiteral("Impossible d'enregistrer le document %1 :\n%2.\n"
                                            "Aucun fichier n'a été modifié ; choisissez un autre "
                                            "nom ou un autre dossier avec « Enregistrer sous ».")
                                 .arg(path, reason));
        return false;
    }
    // The file now holds IFS text, so it is no longer foreign, and the figure just written becomes
    // the clean state.
    foreign_ = false;
    MarkClean();
    return true;
}

bool CVandrelDoc::DoSave(bool ask) {
    QString path = pathName_;
    // A name is asked for when `ask` is set, when the file is foreign, or when the document is
    // untitled; an untitled document suggests Title(), "Sans titre".
    if (ask || foreign_ || path.isEmpty()) {
        QString suggested = pathName_.isEmpty() ? Title() : pathName_;
        if (foreign_) {
            // The foreign file is kept: the fern is offered a name of its own beside it.
            const QFileInfo info(pathName_);
            // "dir/pic.png" suggests "dir/pic.ifs"; a foreign file that already ends in .ifs (one
            // over the size bound) suggests its own path.
            suggested = info.dir().filePath(info.completeBaseName() + QStringLiteral(".ifs"));
        }
        path = dialogs_.AskSaveFernFileName(window_, suggested);
        // An empty answer means the dialog was cancelled: nothing is written, and false tells
        // SaveModified to keep the document.
        if (path.isEmpty()) {
            return false;
        }
    }
    if (!OnSaveDocument(path)) {
        return false;
    }
    // The path changes only after a successful write, so a failed Save As keeps the old name and
    // leaves the recent-file list alone.
    SetPathName(path);
    return true;
}

bool CVandrelDoc::SaveModified() {
    if (!IsModified()) {
        return true;
    }
    switch (dialogs_.AskSaveChanges(
        window_, QStringLiteral("Enregistrer les modifications de %1 ?").arg(Title()))) {
        case SaveAnswer::Yes:
            // A cancelled name dialog or a failed write gives false here too, so the caller keeps
            // the document.
            return DoSave(false);
        case SaveAnswer::No:
            return true;
        case SaveAnswer::Cancel:
            break;
    }
    return false;
}

void CVandrelDoc::SetPathName(const QString& path) {
    // Stored as an absolute path, so the title and the recent-file list get one spelling whatever
    // relative path came in.
    pathName_ = AbsoluteFileName(path);
    emit titleChanged();
    emit pathChosen(pathName_);
}

bool CVandrelDoc::IsModified() const {
    const FernFigure figure = owner_.Figure();
    // Compared against the snapshot MarkClean took: the maps through SameMaps, and the look by
    // equality.
    return !SameMaps(figure, clean_) || figure.look != clean_.look;
}

void CVandrelDoc::CheckModified() {
    const bool modified = IsModified();
    // The signal goes out only when the state flips, not on every check after an edit.
    if (modified != modified_) {
        modified_ = modified;
        emit modifiedChanged(modified_);
    }
}

void CVandrelDoc::MarkClean() {
    clean_ = owner_.Figure();
    modified_ = false;
    // Emitted even when the document was already clean, so listeners are reset after every new,
    // open or save.
    emit modifiedChanged(false);
}

bool CVandrelDoc::OnCmdMsg(int id, bool execute) {
    // Each route pairs a command id with an action, and optionally with a test of whether it is
    // enabled. Undo and Redo follow the owner's CanUndo and CanRedo; the other entries give no
    // test.
    static constexpr CommandRoute<CVandrelDoc> routes[] = {
        {Ids::ID_FILE_SAVE, [](CVandrelDoc& doc, int) { doc.DoSave(false); }},
        {Ids::ID_FILE_SAVE_AS, [](CVandrelDoc& doc, int) { doc.DoSave(true); }},
        {Ids::ID_EDIT_UNDO, [](CVandrelDoc& doc, int) { doc.owner_.Undo(); },
         [](const CVandrelDoc& doc, int) { return doc.owner_.CanUndo(); }},
        {Ids::ID_EDIT_REDO, [](CVandrelDoc& doc, int) { doc.owner_.Redo(); },
         [](const CVandrelDoc& doc, int) { return doc.owner_.CanRedo(); }},
        {Ids::ID_EDIT_PASTE, [](CVandrelDoc& doc, int) { doc.OnEditPaste(); }},
        {Ids::ID_EDIT_RESET_FERN, [](CVandrelDoc& doc, int) { doc.owner_.Reset(); }},
    };
    return DispatchCommand(routes, *this, id, execute);
}

bool CVandrelDoc::PasteFigure(const QString& text) {
    // The bound applies to QString characters, before the text is converted to UTF-8. The size is
    // shown in mebibytes with one decimal in French form (3 145 728 characters give "3,0"), and
    // the bound is shown truncated to whole mebibytes.
    if (text.size() > MAX_PASTE_CHARS) {
        // Far larger than any figure: reading it would only hold the window.
        dialogs_.ShowMessage(
            window_, QStringLiteral("Impossible de coller la figure :\nle Presse-papiers contient "
                                    "un texte de %1 Mo, bien plus long qu'une figure IFS (%2 Mo "
                                    "au plus).\nCopiez seulement le texte de la figure, puis "
                                    "recollez-le.")
                         .arg(QLocale(QLocale::French)
                                  .toString(static_cast<double>(text.size()) / (1 << 20), 'f', 1))
                         .arg(MAX_PASTE_CHARS >> 20));
        return false;
    }
    // ReadIfs takes bytes, so the text goes through UTF-8.
    const QByteArray bytes = text.toUtf8();
    const IfsReadResult read =
        ReadIfs(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QString reason;
    switch (read.kind) {
        case IfsReadResult::Kind::Figure:
            // A figure without a view is framed, as a file opened is.
            return owner_.Load(read.figure, StepKind::Paste, "le collage", NoView::Fit);
        case IfsReadResult::Kind::Invalid:
            reason = QString::fromStdString(read.message) +
                     QStringLiteral(".\nCorrigez le texte copié, puis recollez-le");
            break;
        // Unlike opening a file, pasting text with no figure is refused, whether the text is empty
        // or of another kind.
        case IfsReadResult::Kind::Empty:
        case IfsReadResult::Kind::Foreign:
            reason = QStringLiteral(
                "le Presse-papiers ne contient pas de figure IFS.\nCopiez le "
                "texte d'une figure (un nom, « { », une ligne « a b c d e f "
                "p » par transformation, « } »), puis recollez-le");
            break;
    }
    dialogs_.ShowMessage(window_,
                         QStringLiteral("Impossible de coller la figure :\n%1.").arg(reason));
    return false;
}

void CVandrelDoc::OnEditPaste() {
    // An empty clipboard gives an empty string, which goes through the same reading and refusal.
    PasteFigure(QGuiApplication::clipboard()->text());
}

QString CVandrelDoc::Title() const {
    // fileName keeps the suffix: "/x/fern.ifs" gives "fern.ifs".
    return pathName_.isEmpty() ? QStringLiteral("Sans titre") : QFileInfo(pathName_).fileName();
}
