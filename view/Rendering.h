#pragma once

// How the view draws the figure: the point table's strokes, or the density picture that
// refines while nothing changes.
enum class Rendering { Points, Density };

// The rendering kept in the settings (View/Rendering), Points when there is none or it makes
// no sense; and the rendering to keep.
Rendering SavedRendering();
void SaveRendering(Rendering rendering);
