#include "Scenes.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "FernFraming.h"
#include "FernModel.h"
#include "FernMorph.h"
#include "FernOwner.h"
#include "Messages.h"
#include "MidiClock.h"
#include "MidiEvents.h"
#include "MidiRouter.h"
#include "PresetSlots.h"
#include "Settings.h"

namespace {

const QString MORPH_MS_KEY = QStringLiteral("Presets/MorphMs");
const QString MORPH_BEATS_KEY = QStringLiteral("Presets/MorphBeats");
const QString CHANNEL_KEY = QStringLiteral("Presets/Channel");

// A load in beats waits this long at most for its beat; a clock that stops meanwhile gives the
// morph time in milliseconds instead.
constexpr std::int64_t BEAT_WAIT_NS = MidiClock::SILENCE_NS;

std::int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsBeatChoice(int beats) {
    return beats == 0 || std::find(std::begin(Scenes::BEAT_CHOICES), std::end(Scenes::BEAT_CHOICES),
                                   beats) != std::end(Scenes::BEAT_CHOICES);
}

int SettingInt(const QSettings& settings, const QString& key, int fallback) {
    bool ok = false;
    const int value = settings.value(key, fallback).toInt(&ok);
    return ok ? value : fallback;
}

}  // namespace

Scenes::Scenes(MidiRouter& midi, StatusNotices& notices, std::function<QSize()> frameSize,
               QObject* parent)
    : QObject(parent),
      midi_(midi),
      notices_(notices),
      owner_(midi.Owner()),
      midiClock_(midi.Clock()),
      frameSize_(std::move(frameSize)) {
    if (const std::unique_ptr<QSettings> settings = OpenSettings()) {
        morphMs_ = std::clamp(SettingInt(*settings, MORPH_MS_KEY, 0), 0, MAX_MORPH_MS);
        const int beats = SettingInt(*settings, MORPH_BEATS_KEY, 0);
        morphBeats_ = IsBeatChoice(beats) ? beats : 0;
        const int channel = SettingInt(*settings, CHANNEL_KEY, 0);
        channel_ = channel >= 0 && channel <= 16 ? channel : 0;
    }
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(FRAME_MS);
    connect(timer_, &QTimer::timeout, this, &Scenes::Frame);
    midi_.SetProgramChangeTaker(
        [this](int channel, int program) { return TakeProgramChange(channel, program); });
    midiClock_.SetBeatListener([this](std::int64_t timeNs) { OnBeat(timeNs); });
}

Scenes::~Scenes() {
    midi_.SetProgramChangeTaker({});
    midiClock_.SetBeatListener({});
    StopMorph();
}

void Scenes::SetClock(std::function<std::int64_t()> nowNs) {
    clock_ = std::move(nowNs);
}

std::int64_t Scenes::Now() const {
    return clock_ ? clock_() : SteadyNowNs();
}

void Scenes::Save(const QString& key, int value) {
    if (const std::unique_ptr<QSettings> settings = OpenSettings()) {
        settings->setValue(key, value);
    }
}

void Scenes::SetMorphMs(int ms) {
    morphMs_ = std::clamp(ms, 0, MAX_MORPH_MS);
    Save(MORPH_MS_KEY, morphMs_);
}

void Scenes::SetMorphSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        return;
    }
    const double ms = std::clamp(seconds * 1000.0, 0.0, static_cast<double>(MAX_MORPH_MS));
    morphMs_ = static_cast<int>(std::lround(ms));
}

void Scenes::SetMorphBeats(int beats) {
    morphBeats_ = IsBeatChoice(beats) ? beats : 0;
    Save(MORPH_BEATS_KEY, morphBeats_);
}

void Scenes::SetChannel(int channel) {
    channel_ = channel >= 0 && channel <= 16 ? channel : 0;
    Save(CHANNEL_KEY, channel_);
}

bool Scenes::TakeProgramChange(int channel, int program) {
    if (channel_ != 0 && channel != channel_) {
        return false;
    }
    LoadSlot(program);
    return true;
}

void Scenes::LoadSlot(int slot) {
    if (slot < 0 || slot >= PRESET_SLOTS) {
        notices_.Show(QStringLiteral("Il n'y a pas de préréglage %1 : les préréglages vont de "
                                     "0 à 127. Choisissez un programme dans cette plage.")
                          .arg(slot));
        return;
    }
    const PresetSlot preset = ReadPresetSlot(slot);
    switch (preset.state) {
        case PresetSlot::State::Empty:
            notices_.Show(QStringLiteral("Le préréglage %1 est vide : la figure ne change pas. "
                                         "Enregistrez-y une figure dans « MIDI › "
                                         "Préréglages... ».")
                              .arg(slot));
            return;
        case PresetSlot::State::Broken:
            notices_.Show(QStringLiteral("Le préréglage %1 ne peut pas être chargé : %2. "
                                         "Corrigez son fichier %3 ou videz-le dans « MIDI › "
                                         "Préréglages... ».")
                              .arg(slot)
                              .arg(preset.reason, PresetPath(slot)));
            return;
        case PresetSlot::State::NotFile:
            notices_.Show(QStringLiteral("Le préréglage %1 n'est pas un fichier de figure : "
                                         "%2. Retirez %3 du dossier des préréglages pour y "
                                         "enregistrer une figure.")
                              .arg(slot)
                              .arg(preset.reason, PresetPath(slot)));
            return;
        case PresetSlot::State::Figure:
            Load(preset.figure, slot);
            return;
    }
}

void Scenes::Load(const FernFigure& figure, int slot) {
    const std::int64_t now = Now();
    if (morphBeats_ > 0 && midiClock_.Tempo(now)) {
        // The running morph, if any, goes on until the beat; the new one starts from there.
        pending_ = Pending{figure, slot};
        pendingSinceNs_ = now;
        timer_->start();
        return;
    }
    pending_.reset();
    if (morphMs_ == 0) {
        StopMorph();
        owner_.Load(figure, StepKind::PresetLoad,
                    "le chargement du préréglage " + std::to_string(slot), NoView::Fit);
        return;
    }
    StartMorph(figure, slot, static_cast<double>(morphMs_) * 1e6);
}

void Scenes::OnBeat(std::int64_t timeNs) {
    if (!pending_) {
        return;
    }
    const Pending pending = std::move(*pending_);
    pending_.reset();
    const std::optional<double> beat = midiClock_.BeatNs(timeNs);
    if (!beat) {
        return;
    }
    StartMorph(pending.figure, pending.slot, *beat * morphBeats_);
}

void Scenes::StartMorph(const FernFigure& figure, int slot, double durationNs) {
    StopMorph();
    FernOwner& owner = owner_;
    const FernFigure from = owner.Current().figure;
    FernFigure to = figure;
    const QSize size = frameSize_ ? frameSize_() : QSize();
    const bool sized = size.width() > 0 && size.height() > 0;
    if (to.view && to.window && sized) {
        // A view set in a window of another size ends on the same region, as opening the
        // preset's file would show it.
        to.view = ViewInPicture(*to.view, *to.window, size.width(), size.height());
    }
    to.window.reset();
    if (!to.view) {
        // A preset without a view ends framed, as opening its file would show it.
        const std::optional<FernBox> box = FigureBox(to);
        to.view = sized && box
                      ? FitView(*box, size.width(), size.height(), FRAME_MARGIN, FernModel::scale)
                      : from.view;
    }
    morph_ = std::make_unique<FernMorph>(from, to);
    const std::optional<std::vector<double>> numbers = morph_->NumbersOf(from);
    if (!numbers) {
        morph_.reset();
        return;
    }
    offsets_.assign(numbers->size(), 0.0);
    lastFrame_ = from;
    name_ = "le chargement du préréglage " + std::to_string(slot);
    gesture_ = {GestureKind::Morph, ++morphCount_, 0};
    // One undo step for the morph, however long a frame waits, with the knobs turned meanwhile.
    owner.HoldGesture(StepKind::Morph, name_, gesture_);
    recorded_ = false;
    startNs_ = Now();
    durationNs_ = std::max(durationNs, 1.0);
    timer_->start();
}

void Scenes::StopMorph() {
    if (morph_) {
        owner_.ReleaseGesture();
    }
    morph_.reset();
    lastFrame_.reset();
    offsets_.clear();
    if (!pending_ && timer_ != nullptr) {
        timer_->stop();
    }
}

void Scenes::Frame() {
    const std::int64_t now = Now();
    if (pending_ && (!midiClock_.Tempo(now) || now - pendingSinceNs_ > BEAT_WAIT_NS)) {
        // The clock went away before the beat: the load follows the time in milliseconds.
        const Pending pending = std::move(*pending_);
        pending_.reset();
        const int beats = morphBeats_;
        morphBeats_ = 0;
        Load(pending.figure, pending.slot);
        morphBeats_ = beats;
        return;
    }
    if (!morph_) {
        if (!pending_) {
            timer_->stop();
        }
        return;
    }
    FernOwner& owner = owner_;
    // Undo, or a step of its own (a file opened), takes the figure out of the morph's hands.
    if (recorded_ && (owner.CanRedo() || owner.UndoKind() != StepKind::Morph)) {
        StopMorph();
        return;
    }
    // Knobs keep working during a morph: what anything else changed since the last frame (a
    // knob, a slider, the wheel) is kept as an offset added to every later frame, so that the
    // change rides on the morph and stays at its end. A change of the number of maps (the
    // table) ends the morph where the figure stands.
    const std::optional<std::vector<double>> current = morph_->NumbersOf(owner.Current().figure);
    const std::optional<std::vector<double>> last =
        lastFrame_ ? morph_->NumbersOf(*lastFrame_) : std::nullopt;
    if (!current || !last) {
        StopMorph();
        return;
    }
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
        offsets_[i] += (*current)[i] - (*last)[i];
    }
    const double t = static_cast<double>(now - startNs_) / durationNs_;
    const FernFigure frame = morph_->At(t, offsets_);
    if (!owner.ChangeWhole({StepKind::Morph, name_, gesture_, Redraw::Erase, true}, frame)) {
        StopMorph();
        return;
    }
    lastFrame_ = owner.Current().figure;
    recorded_ = recorded_ || owner.UndoKind() == StepKind::Morph;
    if (t >= 1) {
        StopMorph();
    }
}
