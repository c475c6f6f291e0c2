#pragma once
// The status line along the bottom of the main window: where the link to the
// breathalyser stands, in words (searching and on which ports, connected and
// to what, busy, lost, and what to do about ports that would not open).

#include <QLabel>

#include "core/LinkStatus.h"

class QProgressBar;
struct TextTable;

// While searching the progress bar keeps the search's stepping as its value
// but is drawn empty: the status line tells the search in words, and the bar
// fills only for a download or a programming run.
void ShowSearchStepping(QProgressBar* bar, bool searching);

class TStatusLine : public QLabel {
    Q_OBJECT
  public:
    explicit TStatusLine(QWidget* parent = nullptr);

    // Shows status in the words of texts; a problem (a link lost, ports that
    // would not open) is drawn in red.
    void ShowStatus(const TextTable& texts, const LinkStatus& status);

    const LinkStatus& Status() const { return status_; }

    // A note shown after the link's words (e.g. downloads not on the archive
    // server yet); empty for none.
    void SetNote(const QString& note);
    const QString& Note() const { return note_; }

  private:
    void ShowText();

    LinkStatus status_;
    QString linkText_;
    QString note_;
};
