#pragma once

class CVandrelView;
class Program;

// What the program sets up before its view, in this order: MIDI input, the drawing resources
// (fonts, pens and brushes), the pan offset and the last mouse position at 0, the start fern
// with its first table (its owner's history empty) and the one Parameters dialog, which
// changes the figure through the program's owner. Each main window's creation runs it again, as the
// program has one at a time.
void StartApplication(Program& program);

// The view shows the fern: the Parameters dialog belongs to its window. The view follows the
// fern's owner by itself.
void AttachView(CVandrelView* view);
