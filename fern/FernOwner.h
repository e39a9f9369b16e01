#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FernFile.h"
#include "FernRandom.h"

// What happens when the fern changes. Every change to the figure (a Parameters slider, a knob,
// a file opened, a paste, a reset, undo and redo) and to the view (zoom, pan) comes here; the
// owner applies it to the model, regenerates the table once, records the undo step and tells
// those who listen: the view repaints, the document updates its modified mark, the menus their
// undo items. Nothing else writes the model. Main thread.

// How the view shows a new table: erasing the picture first, drawing over it, or not at once
// (the caller repaints when it is ready).
enum class Redraw { Erase, Over, None };

// What Load does with a figure that carries no view: keeps the view as it is (a paste), or fits
// the figure to the frame (a file opened).
enum class NoView { Keep, Fit };

// What a step of the undo history is, whatever its French name: those who follow the history
// (a morph that notices it was undone) compare kinds, never names.
enum class StepKind : std::uint8_t {
    Open,              // a file opened
    Paste,             // a figure pasted
    Reset,             // the start fern again
    PresetLoad,        // a preset loaded at once
    Morph,             // a morph between presets, with the knobs turned during it
    ParametersSlider,  // a slider of the Parameters
    MidiController,    // a controller on the Parameters' rule
    CellKnob,          // a knob learnt on a cell of the table
    Osc,               // OSC messages
    MapMove,           // a map dragged or moved with the arrow keys on the canvas
    TableEdit,         // a number typed or turned in the table
    TableCommand,      // a map added, copied, removed or reordered; probabilities by area
    MapColour,         // a map's colour
    RenderSettings,    // the density settings
};

// What a gesture is made with.
enum class GestureKind : std::uint8_t {
    None,              // no gesture: a step of its own
    MidiController,    // first: the channel, second: the controller
    CellKnob,          // first: the channel, second: the controller
    ParametersSlider,  // first: the slider
    RenderSetting,     // first: the setting
    Osc,
    CanvasDrag,
    ArrowKey,
    TableCell,  // first: the map, second: the column
    Morph,      // first: the morph's number, one per morph started
};

// The key that joins the changes of one gesture into one undo step. The empty key (the default)
// is no gesture.
struct Gesture {
    GestureKind kind = GestureKind::None;
    int first = 0;
    int second = 0;

    bool Empty() const { return kind == GestureKind::None; }
    friend bool operator==(const Gesture&, const Gesture&) = default;
};

// One change of the figure, as the caller describes it.
struct FernChange {
    StepKind kind;
    // Says the step in the Edit menu: "le déplacement de A2" gives "Annuler le déplacement
    // de A2". Only the menu reads it.
    std::string name;
    // Changes of one gesture in a row make one undo step: a knob turned without a pause of
    // GESTURE_PAUSE_MS, or all the changes between BeginGesture and EndGesture of that key (a
    // slider dragged). Empty: a step of its own.
    Gesture gesture;
    Redraw redraw = Redraw::Erase;
    // The chaos game starts again from its first draw, so that the figure gives the picture a
    // fresh start gives (a file opened, a paste, a reset).
    bool restart = false;
};

// What the owner tells those who follow it, once per change.
struct FernNews {
    // How the view shows the new table or the new view of it; None when there is none, or when
    // the caller repaints once it is ready.
    Redraw redraw = Redraw::None;
    // The figure, its look or its view changed, with a new table.
    bool figure = false;
    // The undo history changed: the modified mark and the Edit menu follow.
    bool history = false;
    // The selected map changed (or went with the map).
    bool selection = false;
    // A change was refused and nothing changed: the French reason, for the status bar.
    std::string refused;
};

// Everything undo brings back: the figure (maps, bounds, view) and where the chaos game stood
// when it began the table shown with it, so that the picture comes back pixel for pixel.
struct FernState {
    FernFigure figure;
    double pointX = 0;
    double pointY = 0;
    FernRandom random;
};

class FernOwner {
public:
    static constexpr std::int64_t GESTURE_PAUSE_MS = 500;
    // Steps kept; the oldest go first.
    static constexpr std::size_t HISTORY_LIMIT = 1000;

    // The view of the start fern: the one the program starts with, and the one Reset gives.
    static constexpr FernView START_VIEW{};

    // The application makes one and hands it to whoever changes or shows the figure; a test
    // makes its own. The model it writes (FernModel) is the program's one model.
    FernOwner() = default;
    FernOwner(const FernOwner&) = delete;
    FernOwner& operator=(const FernOwner&) = delete;

    // The clock of gestures, in milliseconds; tests give their own.
    void SetClock(std::function<std::int64_t()> nowMs);

    // The start fern with its first table, the history empty. Start-up calls it once.
    void Start();

    // Applies `apply` (which writes the model) as one change, then regenerates and repaints,
    // even when the figure stays as it was (a MIDI message regenerates whatever it does). A
    // figure with an infinite or undefined number is refused: the model goes back to what it
    // was, `refused` says so, and false comes back.
    bool Change(const FernChange& change, const std::function<void()>& apply);
    // The figure of a file or of the clipboard, as one step that restarts the chaos game. Its
    // view, when it has one, comes with it; without one, NoView::Fit frames the figure in the
    // frame (FitFigure), at once or, before the frame has a size, when it gets one. A view
    // recorded with its window shows the same region in the frame (InFrame), and follows the
    // frame's size as a framed figure does.
    bool Load(const FernFigure& figure, StepKind kind, const std::string& name,
              NoView noView = NoView::Keep);
    // The start fern at START_VIEW with the default look, as one step.
    void Reset();
    // The view that shows in the frame what `view` shows in `window`: `view` itself without a
    // window or before the frame has a size.
    FernView InFrame(const FernView& view, const std::optional<FernWindow>& window) const;
    // A new table from where the chaos game stands, the figure as it is.
    void Regenerate(Redraw redraw);
    // Pixels per fern unit, with a new table; false (nothing changes) for a scale that is not
    // a positive finite number.
    bool SetScale(double scale);
    // Moves the picture by (dx, dy) pixels, saturating at the 32-bit range.
    void Pan(std::int64_t dx, std::int64_t dy);
    // Scale and pan at once, with one new table; false (nothing changes) for a scale that is not
    // a positive finite number. Like every change of the view, no undo step.
    bool SetView(double scale, PixelPoint pan);

    // The size in pixels of the picture the figure is framed in: the view's, or the image of
    // --render; Figure() records it as the figure's window. While the view is the one FitFigure or
    // a fitted Load gave, and nothing has changed the view or the figure since, a new size frames
    // the figure again, redrawing the same points. Start forgets the size.
    void SetFrameSize(int width, int height);
    // Sets the scale and pan that show the figure's box (FigureBox of the model's figure)
    // centred in the frame with FRAME_MARGIN on each side of the limiting dimension, with a new
    // table; no undo step. False (nothing changes) before the frame has a size, or for a figure
    // whose points all run away.
    bool FitFigure();
    // Whether the view is the framing of the figure, and follows the frame's size.
    bool Fitted() const { return fitted_; }
    // The changes of `gesture` make one step until EndGesture, however long it pauses.
    void BeginGesture(Gesture gesture);
    void EndGesture();
    // Until ReleaseGesture, the changes that belong to a gesture (knobs, sliders, drags) join
    // one step of kind `kind` named `name` with the changes of `gesture` itself, however they
    // pause: a morph between presets and the knobs turned during it are undone together. A
    // change of no gesture (a file opened) still makes a step of its own.
    void HoldGesture(StepKind kind, const std::string& name, Gesture gesture);
    void ReleaseGesture();

    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ < steps_.size(); }
    // The name of the step that Undo or Redo would take back or do again; empty when none.
    std::string UndoName() const;
    std::string RedoName() const;
    // The kind of the step that Undo would take back; none when there is none.
    std::optional<StepKind> UndoKind() const;
    void Undo();
    void Redo();
    // Forgets every step (start-up, a test).
    void ClearHistory();

    // A new figure for the model as one change (a table edit, a drag of a map on the canvas);
    // the view stays as it is.
    bool ChangeFigure(const FernChange& change, const FernFigure& figure);
    // The figure, its view when it has one and its look, as one change (a frame of a morph
    // between presets).
    bool ChangeWhole(const FernChange& change, const FernFigure& figure);

    // The map colours and tone mapping of the figure, and a new one as one change (a colour
    // chosen in the table, the density settings). The look follows the figure through files,
    // undo and redo; Reset and Start give the default one.
    // A look comes in with its numbers brought into their ranges (KeptLook); one with an
    // infinite or undefined number is refused as a figure with one is.
    const FernLook& Look() const { return look_; }
    bool ChangeLook(const FernChange& change, const FernLook& look);
    // The figure's own maps with their bounds, its weights while the bounds are still the ones
    // they gave, its view, its look and, once the frame has a size, that size as its window: what
    // a file saves, what the table shows, and what an edit of the figure starts from so that the
    // colours stay with their maps. The zero maps that fill the model up to four maps
    // (CaptureFern) are not in it.
    FernFigure Figure() const;
    // The number of the figure's own maps: the rows of the table.
    int MapCount() const;

    // Those who follow the owner (the view and its outlines, the main frame, the transformations
    // table, the density settings), told in the order they came of every change, undo, redo and
    // reset, of a change of the view or of the selected map, and of a refusal.
    int AddObserver(std::function<void(const FernNews&)> observer);
    void RemoveObserver(int id);

    // The map that the table and the canvas have selected, by its place in the figure's order
    // (0 to MapCount() - 1, the main map last), or -1 for none.
    int SelectedMap() const { return selected_; }
    void SelectMap(int index);

    // The state the current table was drawn from.
    FernState Current() const;

private:
    struct Step {
        StepKind kind;
        std::string name;
        Gesture gesture;
        FernState before;
        FernState after;
    };

    std::int64_t Now() const;
    // Records the point and the generator the table starts from, then regenerates.
    void Generate();
    void Restore(const FernState& state, bool withView);
    void Record(const FernChange& change, const FernState& before);
    void Tell(Redraw redraw);

    void TellObservers(const FernNews& news) const;
    // A view and the picture it was set in, which the frame shows whole at any size.
    struct Placed {
        FernView view;
        FernWindow window;
    };
    void ApplyPlaced(const Placed& placed);
    // The view no longer follows the frame's size: the user or a new figure changed it.
    void StopFollowing();
    // Puts `figure` into the model (ApplyFern), notes how many of the model's maps are its own,
    // keeps its weights and takes its look as SetLook does.
    void Put(const FernFigure& figure);
    // Writes the framing of the model's figure into the model's scale and pan; false when there
    // is no frame size or no box.
    bool ApplyFit();
    // Takes `look`, the look of a figure of `given` maps just applied to the model (0: of the
    // model's maps), as KeptLook keeps it. When ApplyFern has put zero maps before the main map,
    // the main map's colour goes with it and the zero maps get colours of their own.
    void SetLook(const FernLook& look, std::size_t given);

    std::vector<std::pair<int, std::function<void(const FernNews&)>>> observers_;
    int nextObserver_ = 1;
    int selected_ = -1;
    std::function<std::int64_t()> clock_;
    std::vector<Step> steps_;
    std::size_t position_ = 0;  // steps_[0 .. position_) are done
    Gesture openGesture_;
    StepKind heldKind_ = StepKind::Morph;
    std::string heldName_;
    Gesture heldGesture_;
    std::int64_t lastChangeMs_ = 0;
    bool gestureCanGrow_ = false;  // the last step may take the next change of its gesture
    double drawnFromX_ = 0;
    double drawnFromY_ = 0;
    FernRandom drawnFromRandom_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    bool fitted_ = false;
    std::optional<Placed> placed_;
    FernLook look_;
    // How many of the model's maps are the figure's own: fewer than the model's four when
    // ApplyFern filled it with zero maps.
    std::size_t own_ = 4;
    // The weights of the figure's own maps as typed, or empty.
    std::vector<double> weights_;
    // How closely the bounds must follow the weights for the weights to still be the figure's.
    static constexpr double WEIGHTS_AGREEMENT = 1e-9;
};
