#pragma once

#include <QString>

namespace controls {

enum class EditAction { Undo, Cut, Copy, Paste, Delete, SelectAll };

// The entries of a text field's context menu in Qt's own German wording, so
// the bound fields' menus read like every other menu of the window; our
// German where Qt's translations are not installed.
QString editMenuText(EditAction action);

} // namespace controls
