#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

#include "OscMessages.h"

class FernOwner;

class OscListener;

// What the settings keep of OSC: OSC/Enabled, OSC/Port and OSC/Network.
struct OscSettings {
    static constexpr int DEFAULT_PORT = 9000;
    // Ports below 1024 are the system's.
    static constexpr int MIN_PORT = 1024;
    static constexpr int MAX_PORT = 65535;

    bool enabled = false;
    int port = DEFAULT_PORT;
    // Every address of the machine rather than the loopback only.
    bool network = false;

    bool operator==(const OscSettings&) const = default;
};

// The settings from what the file holds: a value that is not a yes or no (true/false, 1/0) or
// a port outside MIN_PORT to MAX_PORT gives the default.
OscSettings OscSettingsFrom(const QVariant& enabled, const QVariant& port, const QVariant& network);
OscSettings LoadOscSettings();
void SaveOscSettings(const OscSettings& settings);

// OSC on the main thread: listens as the settings say and applies what arrives. Cell commands
// change the figure through the fern's owner, those of one delivery at once, and a burst of
// them without a pause of FernOwner::GESTURE_PAUSE_MS is one undo step, as for a knob; preset
// and morph commands are passed on through the signals. Whatever is ignored, by the decoding or
// here (a map the figure does not have, a value the table refuses), is counted until the next
// Apply. Main thread.
class OscInput : public QObject {
    Q_OBJECT

public:
    explicit OscInput(FernOwner& owner, QObject* parent = nullptr);
    ~OscInput() override;

    // Listens as `settings` say, or stops when they say off. Empty when that is done, otherwise
    // why not, in French (the port is taken...); OSC then goes on listening where it did, if it
    // did, and keeps the settings it had, which the text names. Never waits.
    QString Apply(const OscSettings& settings);
    const OscSettings& Settings() const { return settings_; }
    bool Listening() const;
    // The port listened on, 0 when not listening.
    int Port() const;
    std::uint64_t Ignored() const { return ignored_; }
    // The status bar's pane: "OSC : port 9000", "OSC : port 9000, 3 messages ignorés"; empty
    // while OSC is off.
    QString PaneText() const;

    OscListener& Listener() { return *listener_; }

signals:
    void presetRequested(int slot);
    void morphSecondsRequested(double seconds);
    // The pane's text changed.
    void paneChanged();

private:
    FernOwner& owner_;
    void Handle(std::vector<OscCommand> commands, std::uint64_t ignored);

    std::unique_ptr<OscListener> listener_;
    OscSettings settings_;
    std::uint64_t ignored_ = 0;
};
