/*
 * Prints the headless Ui on two streams, with every call holding one mutex so that lines from
 * different threads do not interleave. A progress bar left open on a terminal is ended with a
 * newline before any other text is printed. The results grid passes from the download to
 * WaitForResults through a condition variable: ShowResultsWindow marks the results shown and wakes
 * the waiter, which then copies the grid under the lock.
 */
#include "app/headless/ConsoleUi.h"

#include <algorithm>
#include <chrono>

#include "search/LinkStatusText.h"

namespace {

// Boxes break their lines with a CR, which a terminal would take as "back to
// the start of the line" and print each line over the last.
std::string BoxText(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    return TerminalText(text, true);
}

}  // namespace

void ConsoleUi::EndProgressLine() {
    // Only a terminal needs the newline; without one each progress line already ends with its own.
    if (progress_ >= 0 && terminal_) err_ << '\n' << std::flush;
    progress_ = -1;
}

void ConsoleUi::LogLine(const std::string& text) {
    std::lock_guard lock(mutex_);
    EndProgressLine();
    out_ << TerminalText(text) << '\n' << std::flush;
}

void ConsoleUi::SetLogLines(const std::vector<std::string>& lines) {
    std::lock_guard lock(mutex_);
    EndProgressLine();
    for (const auto& line : lines) out_ << TerminalText(line) << '\n';
    out_ << std::flush;
}

void ConsoleUi::SetLinkStatus(const LinkStatus& status) {
    std::lock_guard lock(mutex_);
    // Compared with the status last printed, not the last one received, so a change is not lost to
    // skipped updates.
    const LinkStatus before = printed_;
    state_ = status.State;
    // Busy lines would repeat the progress bar.
    if (status.State == LinkState::Busy) return;
    // While searching: a line when the search starts and when what it meets
    // changes, not one every second.
    const bool causesDue = status.Passes >= kCausesAfterPasses && !status.Causes.empty();
    const bool causesWereDue = before.Passes >= kCausesAfterPasses && !before.Causes.empty();
    // A repeated search is printed again only when its ports, its lost port, whether the causes
    // are due, or the due causes themselves change.
    if (status.State == LinkState::Searching && before.State == LinkState::Searching &&
        status.Ports == before.Ports && status.LostPort == before.LostPort &&
        causesDue == causesWereDue && (!causesDue || status.Causes == before.Causes))
        return;
    // Any other state is printed only when it differs from the last printed status.
    if (status.State != LinkState::Searching && status == before) return;
    printed_ = status;
    static const TextTable kBuiltIn;
    EndProgressLine();
    err_ << TerminalText(LinkStatusText(texts_ ? *texts_ : kBuiltIn, status)) << '\n' << std::flush;
}

void ConsoleUi::SetProgress(uint8_t value) {
    std::lock_guard lock(mutex_);
    // The search's stepping is not progress of anything the user waits for.
    if (state_ == LinkState::Searching || state_ == LinkState::Starting) return;
    if (value == 0) {
        EndProgressLine();
        return;
    }
    if (value == progress_) return;
    if (!terminal_) {
        // The progress_ < 0 check is needed because -1 / 10 is 0 in C++, the same tenth as 5 / 10;
        // without it a first value below 10 would be skipped. After 5, values 6 to 9 print nothing
        // and 12 prints.
        if (progress_ < 0 || value / 10 != progress_ / 10)
            err_ << static_cast<int>(value) << "%\n" << std::flush;
        progress_ = value;
        return;
    }
    progress_ = value;
    // Thirty cells: 50 fills 15, 100 fills all 30.
    const int filled = value * 30 / 100;
    err_ << "\r[" << std::string(filled, '#') << std::string(30 - filled, '.') << "] "
         << static_cast<int>(value) << "%" << std::flush;
}

void ConsoleUi::MessageBox(const std::string& text) {
    std::lock_guard lock(mutex_);
    EndProgressLine();
    err_ << BoxText(text) << '\n' << std::flush;
}

Answer ConsoleUi::Question(const std::string& text, bool) {
    std::lock_guard lock(mutex_);
    EndProgressLine();
    // A risk question is found by its marker and ignores answerYes_; only acceptRisk_ answers it.
    const bool risk = !riskMarker_.empty() && text.find(riskMarker_) != std::string::npos;
    const std::string& option = risk ? riskOption_ : option_;
    if (risk ? acceptRisk_ : answerYes_) {
        err_ << BoxText(text) << " -> yes (" << option << ")\n" << std::flush;
        return Answer::Yes;
    }
    // Each No is counted for DeclinedQuestions.
    ++declined_;
    err_ << BoxText(text) << " -> no (" << option << " answers yes)\n" << std::flush;
    return Answer::No;
}

int ConsoleUi::DeclinedQuestions() const {
    std::lock_guard lock(mutex_);
    return declined_;
}

void ConsoleUi::ClearResultsGrid() {
    std::lock_guard lock(mutex_);
    grid_ = ResultsGrid::Empty();
    resultsShown_ = false;
}

void ConsoleUi::SetResultsGrid(ResultsGrid grid) {
    std::lock_guard lock(mutex_);
    grid_ = std::move(grid);
}

void ConsoleUi::ShowResultsWindow() {
    {
        std::lock_guard lock(mutex_);
        resultsShown_ = true;
    }
    // Waiters are woken after the lock is released.
    shown_.notify_all();
}

bool ConsoleUi::WaitForResults(int timeoutMs, ResultsGrid& grid) {
    std::unique_lock lock(mutex_);
    // Returns at once if the results were already shown; false when the timeout passes without
    // them.
    if (!shown_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return resultsShown_; }))
        return false;
    grid = grid_;
    return true;
}

bool ConsoleUi::ResultsShown() const {
    std::lock_guard lock(mutex_);
    return resultsShown_;
}
