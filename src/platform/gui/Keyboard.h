#pragma once
// Keyboard and accessibility helpers shared by the windows: shortcuts that work
// anywhere in a window, names and tooltips for picture-only buttons, and the
// tab-separated text of a block of grid cells.

#include <QKeySequence>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class QShortcut;

// A shortcut active while window (or any of its children) has the focus.
QShortcut* AddShortcut(QWidget* window, const QKeySequence& keys, std::function<void()> action);

// Esc closes (hides) window.
QShortcut* CloseOnEscape(QWidget* window);

// A button or picture that shows no text: its accessible name and its tooltip.
void NamePictureButton(QWidget* button, const char* name, const char* tooltip);

// Rows of cells as tab-separated text, one line per row (each line ended with
// a line feed); a tab, CR or LF inside a cell becomes a blank.
std::string TabSeparated(const std::vector<std::vector<std::string>>& rows);
