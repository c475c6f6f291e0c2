/*
 * Adds shortcuts that fire anywhere in a window, names buttons that show no text, and flattens
 * grid cells into tab-separated text. Each shortcut is parented to its window, so the window owns
 * and deletes it.
 */
#include "platform/gui/Keyboard.h"

#include <QShortcut>
#include <QWidget>

QShortcut* AddShortcut(QWidget* window, const QKeySequence& keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    // With the window as the context object, the connection ends when the window is destroyed; an
    // empty action does nothing when the keys are pressed.
    QObject::connect(shortcut, &QShortcut::activated, window, [action = std::move(action)] {
        if (action) action();
    });
    return shortcut;
}

QShortcut* CloseOnEscape(QWidget* window) {
    return AddShortcut(window, QKeySequence(Qt::Key_Escape), [window] { window->close(); });
}

void NamePictureButton(QWidget* button, const char* name, const char* tooltip) {
    button->setAccessibleName(QString::fromUtf8(name));
    button->setToolTip(QString::fromUtf8(tooltip));
}

std::string TabSeparated(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out += '\t';
            // Blanking these characters keeps each cell in its column and each row on one line:
            // "a\tb" becomes "a b".
            for (const char ch : row[c]) out += (ch == '\t' || ch == '\r' || ch == '\n') ? ' ' : ch;
        }
        out += '\n';
    }
    return out;
}
