#pragma once

#include <QDialog>
#include <QString>

class FernOwner;

class QComboBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class Scenes;
class UserDialogs;

// MIDI › Préréglages...: the 128 slots, each empty, holding a figure, or unreadable with its
// reason; the current figure saved into the chosen slot, a slot loaded or emptied; the morph
// time and the Program Change channel.
class PresetsDlg : public QDialog {
    Q_OBJECT

public:
    // `figureName` names the entry written into a slot (the document's title).
    // A slot that cannot be written is reported through `dialogs`.
    PresetsDlg(const FernOwner& owner, UserDialogs& dialogs, Scenes* scenes, QString figureName,
               QWidget* parent = nullptr);

    // Reads every slot again into the list.
    void Refresh();
    int CurrentSlot() const;
    void SetCurrentSlot(int slot);
    // The buttons' work on the chosen slot; a failure is reported in a message box.
    bool SaveHere();
    void LoadChosen();
    bool ClearChosen();

    QListWidget* Slots() const { return slots_; }
    QSpinBox* MorphTime() const { return morphMs_; }
    QComboBox* MorphBeats() const { return beats_; }
    QComboBox* ChannelChoice() const { return channel_; }

private:
    const FernOwner& owner_;
    UserDialogs& dialogs_;
    void UpdateButtons();

    Scenes* scenes_;
    QString figureName_;
    QListWidget* slots_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* clear_ = nullptr;
    QSpinBox* morphMs_ = nullptr;
    QComboBox* beats_ = nullptr;
    QComboBox* channel_ = nullptr;
};
