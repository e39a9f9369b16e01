#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "FernFile.h"
#include "FernOwner.h"

class FernOwner;
class MidiClock;
class MidiRouter;
class StatusNotices;

class FernMorph;
class QTimer;

// Scenes for live performance: a preset slot recalled by Program Change (or by another program
// through LoadSlot) replaces the figure at once or morphs to it over the morph time, in
// milliseconds or, while a MIDI clock arrives, in beats starting on the next beat. Every frame
// goes through the fern's owner; a morph is one undo step unless something else changes the
// figure meanwhile. Main thread.
class Scenes : public QObject {
    Q_OBJECT

public:
    // The longest morph time the settings and SetMorphSeconds take.
    static constexpr int MAX_MORPH_MS = 600000;
    static constexpr int FRAME_MS = 16;
    // The beat counts a morph can last while a clock runs.
    static constexpr int BEAT_CHOICES[] = {1, 2, 4, 8};

    // `frameSize` gives the picture's size, to frame a preset that has no view of its own and to
    // place one whose view was set in a window of another size.
    // Program changes come through `midi`, which also gives the owner and the clock; a preset
    // that cannot be recalled is told to the status bar through `notices`.
    Scenes(MidiRouter& midi, StatusNotices& notices, std::function<QSize()> frameSize,
           QObject* parent = nullptr);
    ~Scenes() override;
    Scenes(const Scenes&) = delete;
    Scenes& operator=(const Scenes&) = delete;

    int MorphMs() const { return morphMs_; }
    void SetMorphMs(int ms);
    // 0: the morph time is in milliseconds; 1, 2, 4 or 8: in beats while a clock arrives.
    int MorphBeats() const { return morphBeats_; }
    void SetMorphBeats(int beats);
    // The Program Change channel, 1 to 16, or 0 for any.
    int Channel() const { return channel_; }
    void SetChannel(int channel);

    // A Program Change from the input; true when it was for the chosen channel and so taken.
    bool TakeProgramChange(int channel, int program);

    bool Morphing() const { return morph_ != nullptr; }
    // True from a load in beats until its beat comes.
    bool WaitingForBeat() const { return pending_.has_value(); }
    // One frame of the running morph now (the timer calls it).
    void Frame();

public slots:
    // Loads slot 0 to 127 as a Program Change does (other programs ask for it too): an empty
    // slot changes nothing and a broken one loads nothing, the status bar saying so.
    void LoadSlot(int slot);
    // The morph time in seconds (0 is a cut), as another program asks for it: for as long as
    // the program runs, not kept in the settings, which keep what "Durée du fondu" sets. A
    // value that is not a finite number is ignored, others are held within 0 to MAX_MORPH_MS.
    // While a MIDI clock arrives, a morph time in beats wins.
    void SetMorphSeconds(double seconds);

public:
    // The time the morphs follow, in nanoseconds of the steady clock; tests give their own.
    void SetClock(std::function<std::int64_t()> nowNs);

private:
    MidiRouter& midi_;
    StatusNotices& notices_;
    FernOwner& owner_;
    MidiClock& midiClock_;
    struct Pending {
        FernFigure figure;
        int slot = 0;
    };

    void Load(const FernFigure& figure, int slot);
    void StartMorph(const FernFigure& figure, int slot, double durationNs);
    void OnBeat(std::int64_t timeNs);
    void StopMorph();
    std::int64_t Now() const;
    // Keeps one setting; each is written alone, so that a morph time another program asked
    // for never reaches the settings along with another one.
    static void Save(const QString& key, int value);

    std::function<QSize()> frameSize_;
    std::function<std::int64_t()> clock_;
    int morphMs_ = 0;
    int morphBeats_ = 0;
    int channel_ = 0;
    QTimer* timer_ = nullptr;
    std::unique_ptr<FernMorph> morph_;
    std::string name_;
    Gesture gesture_;
    std::int64_t startNs_ = 0;
    double durationNs_ = 0;
    // What the last frame gave the owner, and what others changed since the morph began.
    std::optional<FernFigure> lastFrame_;
    std::vector<double> offsets_;
    std::optional<Pending> pending_;
    std::int64_t pendingSinceNs_ = 0;
    int morphCount_ = 0;
    // Whether the morph's undo step is there yet.
    bool recorded_ = false;
};
