/*
 * Checks QtUi, which takes calls made on any thread and delivers them to the main and results
 * windows on the GUI thread. RecordingWindows stands in for both windows, records each call as a
 * string, and flags any call that arrives on another thread; tests then compare those strings in
 * order. The cases cover ordering across two workers, every kind of effect, merging of progress
 * floods, questions that block their worker, boxes on the GUI thread, line breaks, delivery before
 * a box shows, and Shutdown releasing a waiting worker. BoxAnswerer answers each box in place of a
 * user.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "gui/GuiTestSupport.h"
#include "platform/gui/QtUi.h"

namespace {

// Windows that write down what reaches them, and on which thread.
struct RecordingWindows : MainWindowTarget, ResultsWindowTarget {
    // Each delivered call as text, in arrival order. The tests read it only after polling, once
    // delivery has had time to happen.
    std::vector<std::string> calls;
    // Set on the first call that arrives off the GUI thread, and never cleared.
    bool offGuiThread = false;

    void Note(std::string call) {
        // qApp->thread() is the thread that owns the application object, which serves as the GUI
        // thread here.
        if (QThread::currentThread() != qApp->thread()) offGuiThread = true;
        calls.push_back(std::move(call));
    }
    void AppendLogLine(const std::string& text) override { Note("log " + text); }
    void ReplaceLogLines(const std::vector<std::string>& lines) override {
        Note("logset " + std::to_string(lines.size()));
    }
    void ShowProgress(int value) override { Note("progress " + std::to_string(value)); }
    void EnableMainButtons(bool enabled) override { Note(enabled ? "buttons on" : "buttons off"); }
    void AppendServiceLine(const std::string& text) override { Note("service " + text); }
    void StoreServiceValue(const std::string& control, const std::string& text) override {
        Note("value " + control + "=" + text);
    }
    QWidget* DialogOwner() override { return nullptr; }
    void ClearGrid() override { Note("grid-clear"); }
    // Only cell 1,1 is recorded, which is enough to tell the grids apart.
    void ShowGrid(ResultsGrid grid) override { Note("grid " + std::string(grid.Cell(1, 1))); }
    void EnableResultsButtons(bool enabled) override {
        Note(enabled ? "results-buttons on" : "results-buttons off");
    }
    void ShowResults() override { Note("results-show"); }

    // rfind from position 0 can only match at the start, so this returns, in order, the calls that
    // begin with prefix.
    std::vector<std::string> Starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
};

struct QtUiTest : ::testing::Test {
    // Both window roles go to the same recorder, so main and results calls share one list and
    // their relative order can be checked.
    QtUiTest() { ui.Attach(&windows, &windows); }
    // Shutdown runs while windows still exists, because members are destroyed only after the
    // destructor body.
    ~QtUiTest() override { ui.Shutdown(); }
    RecordingWindows windows;
    QtUi ui{"Brevalon® Data Manager"};
};

TEST_F(QtUiTest, EffectsOfTwoWorkersArriveOnTheGuiThreadInEachWorkersOrder) {
    constexpr int kLines = 400;
    auto worker = [this](const std::string& name) {
        for (int i = 0; i < kLines; ++i) {
            ui.LogLine(name + " " + std::to_string(i));
            // i % 50 == 0 fires at 0, 50, and so on up to 350, giving eight values per worker
            // between its lines.
            if (i % 50 == 0) ui.SetServiceValue(name, std::to_string(i));
        }
    };
    std::thread a(worker, "A");
    std::thread b(worker, "B");
    a.join();
    b.join();
    // 2 * kLines is 800: the lines of both workers. The two workers may interleave with each
    // other, but each worker's own lines must stay in sequence.
    ASSERT_TRUE(PollUntil([&] { return windows.Starting("log ").size() == 2 * kLines; }));
    EXPECT_FALSE(windows.offGuiThread);
    for (const std::string name : {"A", "B"}) {
        const auto lines = windows.Starting("log " + name + " ");
        ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(lines[i], "log " + name + " " + std::to_string(i));
        // A value set between two lines lands between them.
        const auto& calls = windows.calls;
        const auto value = std::find(calls.begin(), calls.end(), "value " + name + "=50");
        const auto before = std::find(calls.begin(), calls.end(), "log " + name + " 50");
        const auto after = std::find(calls.begin(), calls.end(), "log " + name + " 51");
        EXPECT_LT(before, value);
        EXPECT_LT(value, after);
    }
}

// Eight calls of eight different kinds, none of them progress, so none are merged and the exact
// order is expected.
TEST_F(QtUiTest, EveryKindOfEffectKeepsItsPlace) {
    std::thread worker([this] {
        ui.ClearResultsGrid();
        ui.SetResultsButtons(false);
        ResultsGrid grid = ResultsGrid::Empty(3, 3);
        grid.SetCell(1, 1, "first record");
        ui.SetResultsGrid(grid);
        ui.ShowResultsWindow();
        ui.SetResultsButtons(true);
        ui.SetMainButtons(true);
        ui.ServiceLine("memory report");
        ui.SetLogLines({"one", "two"});
    });
    worker.join();
    ASSERT_TRUE(PollUntil([&] { return windows.calls.size() == 8; }));
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"grid-clear", "results-buttons off", "grid first record",
                                        "results-show", "results-buttons on", "buttons on",
                                        "service memory report", "logset 2"}));
}

TEST_F(QtUiTest, AProgressFloodIsShownAsItsLatestValueInItsOwnPlace) {
    std::thread worker([this] {
        ui.LogLine("start");
        // i % 101 cycles through 0..100, which fits in uint8_t, so the cast loses nothing.
        for (int i = 0; i < 20000; ++i) ui.SetProgress(static_cast<uint8_t>(i % 101));
        ui.SetProgress(42);
        ui.LogLine("half way");
        for (int i = 0; i < 20000; ++i) ui.SetProgress(static_cast<uint8_t>(i % 101));
        ui.SetProgress(7);
        ui.LogLine("done");
    });
    worker.join();
    ASSERT_TRUE(PollUntil([&] { return !windows.Starting("log done").empty(); }));
    // Nothing was drawn while the worker ran: each run of progress values with
    // nothing between them is one update with the run's last value.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"log start", "progress 42", "log half way",
                                                       "progress 7", "log done"}));
}

TEST_F(QtUiTest, ProgressOfADownloadKeepsItsPlaceAmongTheOtherEffects) {
    // The effects of a three-record download, made faster than the window
    // draws them: the separator line between the reset and the first record,
    // then a percentage per record, then the results and the reset.
    std::thread worker([this] {
        ui.SetProgress(0);
        ui.LogLine("--------------------------------------------");
        ui.SetProgress(33);
        ui.ServiceLine("record 2");
        ui.SetProgress(66);
        // 66 is followed directly by 100 with no other effect between them, so only 100 is
        // expected. The 0 at the start and the 0 at the end each stand alone between other
        // effects.
        ui.SetProgress(100);
        ResultsGrid grid = ResultsGrid::Empty(4, 5);
        grid.SetCell(1, 1, "record 1");
        ui.SetResultsGrid(grid);
        ui.ShowResultsWindow();
        ui.SetResultsButtons(true);
        ui.SetProgress(0);
    });
    worker.join();
    // After at least eight calls are seen, one more round of events lets the final progress 0
    // arrive before all nine are compared.
    ASSERT_TRUE(PollUntil([&] { return windows.calls.size() >= 8; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(windows.calls, (std::vector<std::string>{
                                 "progress 0", "log --------------------------------------------",
                                 "progress 33", "service record 2", "progress 100", "grid record 1",
                                 "results-show", "results-buttons on", "progress 0"}));
}

// Called on the test's own thread. Once one progress update has been delivered, a later value is
// delivered as a new update and is not lost.
TEST_F(QtUiTest, ProgressSetAfterAnUpdateWasShownIsShownToo) {
    ui.SetProgress(10);
    ASSERT_TRUE(PollUntil([&] { return !windows.Starting("progress").empty(); }));
    ui.SetProgress(20);
    ASSERT_TRUE(PollUntil([&] { return windows.Starting("progress").size() == 2; }));
    EXPECT_EQ(windows.Starting("progress").back(), "progress 20");
}

struct QuestionCase {
    bool withCancel;
    QMessageBox::StandardButton click;
    Answer expected;
};

// Names are chosen by index, so they must stay in the same order as the Values list below.
std::string QuestionName(const ::testing::TestParamInfo<QuestionCase>& info) {
    static const char* const names[] = {"YesNoAnsweredYes", "YesNoAnsweredNo",
                                        "WithCancelAnsweredCancel", "WithCancelAnsweredYes"};
    return names[info.index];
}

class QtUiQuestionTest : public QtUiTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QtUiQuestionTest, AQuestionFromAWorkerBlocksOnlyThatWorkerAndReturnsTheAnswer) {
    const QuestionCase c = GetParam();
    std::atomic<bool> asked{false};
    std::future<Answer> answer = std::async(std::launch::async, [&] {
        asked = true;
        return ui.Question("Update the firmware now?", c.withCancel);
    });

    bool workerWasWaiting = false;
    bool otherWorkerGotThrough = false;
    BoxAnswerer answerer([&](QMessageBox& box) {
        EXPECT_EQ(box.text(), "Update the firmware now?");
        EXPECT_EQ(box.windowTitle(), "Brevalon® Data Manager");
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        QMessageBox::StandardButtons expected = QMessageBox::Yes | QMessageBox::No;
        if (c.withCancel) expected |= QMessageBox::Cancel;
        EXPECT_EQ(box.standardButtons(), expected);
        // A 50 ms wait that times out shows the worker is still blocked inside Question while its
        // box is up.
        workerWasWaiting =
            answer.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout;
        // Another worker's effects still reach the windows while the box is up.
        std::thread([this] { ui.LogLine("still running"); }).join();
        otherWorkerGotThrough =
            PollUntil([&] { return !windows.Starting("log still running").empty(); }, 2000);
        // Clicking the row's button closes the box, and the worker's Question returns the matching
        // Answer.
        box.button(c.click)->click();
    });

    ASSERT_TRUE(PollUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), c.expected);
    // Exactly one box was answered for the one question.
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_TRUE(workerWasWaiting);
    EXPECT_TRUE(otherWorkerGotThrough);
}

INSTANTIATE_TEST_SUITE_P(Buttons, QtUiQuestionTest,
                         ::testing::Values(QuestionCase{false, QMessageBox::Yes, Answer::Yes},
                                           QuestionCase{false, QMessageBox::No, Answer::No},
                                           QuestionCase{true, QMessageBox::Cancel, Answer::Cancel},
                                           QuestionCase{true, QMessageBox::Yes, Answer::Yes}),
                         QuestionName);

// On the GUI thread, MessageBox returns only after its box is answered, so both texts have been
// seen by the time the second call returns.
TEST_F(QtUiTest, AMessageBoxOnTheGuiThreadShowsAtOnceWithOnlyOk) {
    std::vector<QString> seen;
    BoxAnswerer answerer([&](QMessageBox& box) {
        seen.push_back(box.text());
        EXPECT_EQ(box.standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box.windowTitle(), "Brevalon® Data Manager");
        box.button(QMessageBox::Ok)->click();
    });
    ui.MessageBox("The language file is missing!");
    ui.MessageBox("The MCU configuration file is missing!");
    EXPECT_EQ(seen, (std::vector<QString>{"The language file is missing!",
                                          "The MCU configuration file is missing!"}));
}

TEST_F(QtUiTest, CarriageReturnsInABoxOrQuestionBreakItsLines) {
    std::vector<QString> seen;
    BoxAnswerer answerer([&](QMessageBox& box) {
        seen.push_back(box.text());
        box.reject();
    });
    ui.MessageBox("Firmware Successfully Updated!\rYour Brevalon has been turned off");
    // A lone \r and a \r\n pair each become a single \n, as the expected texts show.
    ui.Question("Model:KOVAN\r\nContinue?", false);
    EXPECT_EQ(seen, (std::vector<QString>{"Firmware Successfully Updated!\nYour Brevalon has been "
                                          "turned off",
                                          "Model:KOVAN\nContinue?"}));
}

// Notes what the windows had received at the moment a message box is shown.
class BoxShowWatcher : public QObject {
  public:
    BoxShowWatcher(const RecordingWindows& windows, std::vector<std::string>& atShow)
        : windows_(windows), atShow_(atShow) {
        // A filter on the application sees events for every object, so the Show of any QMessageBox
        // copies the calls delivered up to that moment.
        qApp->installEventFilter(this);
    }
    ~BoxShowWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            atShow_ = windows_.calls;
        // Returning false lets the event go on, so the box still shows normally.
        return false;
    }

  private:
    const RecordingWindows& windows_;
    std::vector<std::string>& atShow_;
};

// Effects queued on the GUI thread just before a box must be delivered before the box shows, and
// in order.
TEST_F(QtUiTest, EffectsMadeBeforeABoxOnTheGuiThreadReachTheWindowBeforeItShows) {
    std::vector<std::string> atBox;
    BoxShowWatcher watcher(windows, atBox);
    BoxAnswerer answerer([&](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    ui.LogLine("File error!");
    ui.SetMainButtons(false);
    ui.MessageBox("File error!");
    EXPECT_EQ(atBox, (std::vector<std::string>{"log File error!", "buttons off"}));
}

// reject() closes the box without pressing any button, which QtUi answers as No.
TEST_F(QtUiTest, ClosingAQuestionWithoutAButtonIsNo) {
    BoxAnswerer answerer([](QMessageBox& box) { box.reject(); });
    EXPECT_EQ(ui.Question("Overwrite?", false), Answer::No);
}

TEST_F(QtUiTest, ShutdownReleasesAWorkerWaitingForABox) {
    std::future<Answer> answer =
        std::async(std::launch::async, [&] { return ui.Question("Found in update mode?", false); });
    // The GUI thread never gets to the box: the program is ending.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ui.Shutdown();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Shutdown releases the blocked worker with No, even though no box was ever shown.
    EXPECT_EQ(answer.get(), Answer::No);

    // Later boxes from workers return at once, and nothing is shown for them.
    std::future<Answer> later =
        std::async(std::launch::async, [&] { return ui.Question("Again?", true); });
    ASSERT_EQ(later.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // After Shutdown, a question that offers Cancel returns Cancel at once.
    EXPECT_EQ(later.get(), Answer::Cancel);
    // The answerer is installed only after both questions, and one round of events gives any
    // pending box the chance to appear; none does.
    BoxAnswerer answerer([](QMessageBox& box) { box.reject(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(answerer.Count(), 0);
    // No effect was ever sent in this test, so the recorder must still be empty.
    EXPECT_TRUE(windows.calls.empty());
}

}  // namespace
