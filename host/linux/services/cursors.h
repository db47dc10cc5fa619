// The PDF engine's cursor names shown as GDK cursors. The theme's diagonal resize cursors fall back to
// drawn ones when the theme has none.
#pragma once

#include <string>

typedef struct _GdkCursor GdkCursor;
typedef struct _GdkTexture GdkTexture;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace gui {

// The CSS cursor name for an engine cursor name ("Hand" -> "pointer"); "default" for unknown names.
// Names are compared exactly.
const char* CursorNameFor(const std::string& engine_name);

// The shared cursor for an engine cursor name; one object per CSS name for the process's life.
GdkCursor* CursorFor(const std::string& engine_name);

// Where a window shows the document's cursor: its content, or the content under its overlaid controls.
GtkWidget* CursorTarget(GtkWindow* window);

// Shows the engine's cursor over `widget`.
void ApplyCursor(GtkWidget* widget, const std::string& engine_name);

// The drawn double arrows, 16 x 16 with the hot spot in the middle: 45 degrees runs from the bottom
// left to the top right, 135 degrees from the top left to the bottom right. New references.
GdkTexture* DrawDiagonalCursorImage(bool deg135);

}  // namespace gui
