#pragma once

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QRgb>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "CSurface.h"

// The process-wide palette, pens, brushes and fonts, and the small drawing operations that act
// on the current surface: the fern view's canvas, recorded by its paint.
namespace DrawingResources {

constexpr int COLOUR_COUNT = 16;
constexpr int FONT_COUNT = 12;
constexpr int FERN_PEN = 2;

extern const std::array<QRgb, COLOUR_COUNT> palette;

struct FontSpec {
    int height;
    int width;
    int escapement;  // tenths of a degree, counter-clockwise
    int weight;      // 400 normal, 700 bold, 800 extra bold
    const char* face;
};
extern const std::array<FontSpec, FONT_COUNT> fontTable;

extern std::array<std::optional<QPen>, COLOUR_COUNT> pens;
extern std::array<std::optional<QBrush>, COLOUR_COUNT> brushes;
extern std::array<std::optional<QFont>, FONT_COUNT> fonts;
extern int currentBrush;
extern int currentFont;
extern CSurface* currentSurface;

}  // namespace DrawingResources

void CreateFonts();
void CreateBrushesAndPens();

bool FillBox(int left, int top, int right, int bottom);
// Ends the process with status 999 when there is no surface.
bool WriteText(int x, int y, const char* text);
void SelectBrush(int index);
void SelectPen(int index);
QRgb SelectTextColour(int index);
bool MoveToXY(int x, int y);
bool LineToXY(int x, int y);
void ShowA4Readout();

// Opens a file and stores its size in bytes; ends the process with status -1 for a null path.
// Returns null, leaving size as it was, when the file cannot be opened.
std::FILE* OpenFileWithSize(const char* path, const char* mode, std::int32_t& size);
// Closes a stream; ends the process with status 121 for a null stream.
int CloseFileOrExit(std::FILE* stream);
