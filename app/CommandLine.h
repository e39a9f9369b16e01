#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// What the command line asks for. Every form is read here, from a table of options: a new
// document, a file to open, a file to print (on the default printer or a named one) without a
// window, a fern rendered into a PNG, the MIDI input ports, the version, or the usage.
struct CCommandLineInfo {
    enum class Shell {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        Render,
        MidiInputs,
        Version,
        Help,
        Invalid
    };

    static constexpr QSize DEFAULT_RENDER_SIZE{1024, 768};
    static constexpr int MAX_RENDER_SIDE = 16384;
    // Points per pixel of --density: a picture to keep unless --quality asks for another.
    static constexpr int DEFAULT_RENDER_QUALITY = 300;
    static constexpr int MAX_RENDER_QUALITY = 100000;
    // The most --max-points allows: more than any picture's quality asks for.
    static constexpr long long MAX_RENDER_POINTS = 1000000000000LL;

    Shell shellCommand = Shell::FileNew;
    QString fileName;
    QString printerName;
    QString outputFile;
    QSize outputSize = DEFAULT_RENDER_SIZE;
    bool fitFigure = false;   // --render draws the whole figure fitted to the picture
    bool density = false;     // --render draws the density picture
    int quality = 0;          // --quality, points per pixel; 0 when not given
    long long maxPoints = 0;  // --max-points, points in all; 0 when not given
    // --render writes OpenEXR: the output's name ends in .exr (in any case).
    bool openExr = false;
    // --depth, bits a channel of the density picture: 8 or 16 for PNG (8 when not given), 16
    // (half floats, when not given) or 32 (floats) for OpenEXR; 0 for a points picture.
    int depth = 0;
    QString error;           // why the command line is invalid, in French
    bool showUsage = false;  // the error is one of form: the usage goes with it

    // Reads the arguments after the program's name, decoded with DecodeFileName. Options may
    // come in any order; "--" ends them, so that a file named like an option can be opened.
    static CCommandLineInfo Parse(const QStringList& arguments);
};

// The usage in French, one line per form and per option.
QString CommandLineUsage();
