/*
 * Moves a window to a wanted corner, clamped so its whole frame lies in its screen's available
 * area. Before the window manager reports a frame, a guessed one is used.
 */
#include "platform/gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// The frame a window manager puts around a window not yet shown: a title bar
// and thin borders.
constexpr int kFrameGuessWidth = 8;
constexpr int kFrameGuessHeight = 32;

}  // namespace

QPoint PlaceInside(const QRect& area, QSize frameSize, QPoint wanted) {
    // right() + 1 is the first column past the area. The max is applied last, so an oversized
    // frame keeps its left edge inside. For example, with area 0..1919, a frame 800 wide and
    // wanted 1500: max(0, min(1500, 1120)) = 1120.
    const int x = std::max(area.left(), std::min(wanted.x(), area.right() + 1 - frameSize.width()));
    const int y =
        std::max(area.top(), std::min(wanted.y(), area.bottom() + 1 - frameSize.height()));
    return {x, y};
}

void PlaceOnScreen(QWidget* window, QPoint wanted) {
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::screenAt(wanted);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QSize frame = window->frameGeometry().size();
    // Equal sizes mean no frame is known yet, so the guessed title bar and borders are added.
    if (frame == window->size()) frame += QSize(kFrameGuessWidth, kFrameGuessHeight);
    window->move(PlaceInside(screen->availableGeometry(), frame, wanted));
}
