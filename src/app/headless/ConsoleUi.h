#pragma once
// The Ui of the headless front end: log lines go to one stream (standard output),
// progress and messages to another (standard error). Questions are answered
// from one command-line option (--force for the overwrite question of a
// download, --yes for the questions of an update): Yes when it was given, No
// otherwise.

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "core/TerminalText.h"
#include "core/TextTable.h"
#include "core/Ui.h"

// Everything this Ui prints goes through TerminalText.
class ConsoleUi : public Ui {
  public:
    // With a terminal on err the progress is one bar redrawn in place; otherwise
    // (a log file, a pipe) it is a line at every tenth.
    ConsoleUi(std::ostream& out, std::ostream& err, bool answerYes = false, bool terminal = false)
        : out_(out), err_(err), answerYes_(answerYes), terminal_(terminal) {}

    void LogLine(const std::string& text) override;
    void SetLogLines(const std::vector<std::string>& lines) override;
    void SetProgress(uint8_t value) override;
    void SetMainButtons(bool) override {}
    // The search is told in words on the error stream (when it starts, and
    // when the causes of ports that would not open change); its stepping is
    // not drawn as progress, so the bar belongs to the download alone.
    void SetLinkStatus(const LinkStatus& status) override;
    // The texts of the status lines (none: the built-in ones).
    void SetTexts(const TextTable* texts) { texts_ = texts; }
    void Beep() override {}
    void MessageBox(const std::string& text) override;
    Answer Question(const std::string& text, bool withCancel) override;
    void ServiceLine(const std::string&) override {}
    void SetServiceValue(const std::string&, const std::string&) override {}
    void ClearResultsGrid() override;
    void SetResultsGrid(ResultsGrid grid) override;
    void SetResultsButtons(bool) override {}
    void ShowResultsWindow() override;

    // The option that answers Yes, named when a question is printed.
    void SetAnswerOption(std::string option) { option_ = std::move(option); }
    // Questions answered No so far.
    int DeclinedQuestions() const;
    // A question that holds marker (a warning of damage to the device) is not
    // a routine one: answered Yes only with acceptRisk, and its option named.
    void SetRiskQuestion(std::string marker, bool acceptRisk, std::string option) {
        riskMarker_ = std::move(marker);
        acceptRisk_ = acceptRisk;
        riskOption_ = std::move(option);
    }

    // The grid of the last finished download, once the results are shown.
    bool WaitForResults(int timeoutMs, ResultsGrid& grid);
    bool ResultsShown() const;

  private:
    void EndProgressLine();

    std::ostream& out_;
    std::ostream& err_;
    const bool answerYes_;
    const bool terminal_;
    mutable std::mutex mutex_;
    std::condition_variable shown_;
    ResultsGrid grid_ = ResultsGrid::Empty();
    bool resultsShown_ = false;
    int progress_ = -1;  // -1: no progress line open
    std::string option_ = "--force";
    int declined_ = 0;
    std::string riskMarker_;
    bool acceptRisk_ = false;
    std::string riskOption_;
    const TextTable* texts_ = nullptr;
    LinkState state_ = LinkState::Starting;
    LinkStatus printed_;  // the status last printed
};
