#pragma once
// Keeps a top-level window on the screen that shows it: at the place wanted,
// pulled back as far as needed for its whole frame (title bar included) to lie
// inside the screen's available area.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The top-left corner for a frame of frameSize wanted at wanted inside area;
// a frame larger than the area keeps its top-left corner inside it.
QPoint PlaceInside(const QRect& area, QSize frameSize, QPoint wanted);

// Moves window to wanted, or as near as its frame fits on its screen.
void PlaceOnScreen(QWidget* window, QPoint wanted);
