/*
 * Shows where the link stands as one line of text, coloured for a problem, a live link or neither,
 * with an optional note after it. ShowStatus and SetNote each keep their own part and call
 * ShowText, so they can come in any order and the other part stays shown.
 */
#include "app/ui/StatusLine.h"

#include <QProgressBar>

#include "core/TextTable.h"
#include "search/LinkStatusText.h"

TStatusLine::TStatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName("StatusLine");
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setContentsMargins(6, 0, 6, 0);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAccessibleName(QStringLiteral("Connection status"));
    setAutoFillBackground(true);
}

void TStatusLine::ShowStatus(const TextTable& texts, const LinkStatus& status) {
    status_ = status;
    linkText_ = QString::fromStdString(LinkStatusText(texts, status));
    ShowText();

    // A problem is a lost port, a fleet note of NotArchived, or a search that has run
    // kCausesAfterPasses passes or more and has causes to show.
    const bool problem = !status.LostPort.empty() || status.Fleet == FleetNote::NotArchived ||
                         (status.State == LinkState::Searching &&
                          status.Passes >= kCausesAfterPasses && !status.Causes.empty());
    const bool linked = status.State == LinkState::Connected || status.State == LinkState::Busy ||
                        status.State == LinkState::Bootloader;
    QPalette colours = palette();
    // The problem colours win over the linked ones; anything else is grey.
    colours.setColor(QPalette::Window, problem  ? QColor(255, 235, 230)
                                       : linked ? QColor(232, 245, 233)
                                                : QColor(240, 240, 240));
    colours.setColor(QPalette::WindowText, problem  ? QColor(160, 0, 0)
                                           : linked ? QColor(0, 100, 0)
                                                    : QColor(40, 40, 40));
    setPalette(colours);
}

void TStatusLine::SetNote(const QString& note) {
    note_ = note;
    ShowText();
}

void TStatusLine::ShowText() {
    // The note, when there is one, follows an em dash. The same text goes to the tooltip and the
    // accessible description.
    const QString text =
        note_.isEmpty() ? linkText_ : linkText_ + QStringLiteral(" \u2014 ") + note_;
    setText(text);
    setToolTip(text);
    setAccessibleDescription(text);
}

void ShowSearchStepping(QProgressBar* bar, bool searching) {
    const QString sheet =
        searching ? QStringLiteral("QProgressBar::chunk { background: transparent; }") : QString();
    // Set only when it differs, so a call repeated at each step does not apply the style sheet
    // again.
    if (bar->styleSheet() != sheet) bar->setStyleSheet(sheet);
    bar->setAccessibleDescription(searching ? QStringLiteral("searching") : QString());
}
