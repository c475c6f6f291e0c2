// Fleet mode in the window program: breathalysers plugged in one after another
// are each downloaded without a click, and the status line says when each may
// be unplugged; one plugged in again a moment later is not downloaded again.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "app/ui/StatusLine.h"
#include "gui/SimWindowFixture.h"
#include "sim/SimRecords.h"

namespace {

class FleetModeWindow : public SimWindowFixture {
  protected:
    void AddDevice(const std::string& port, const std::string& serial, size_t records, int set) {
        SimDeviceConfig device;
        device.ModelSN = serial;
        device.Records = GenerateRecords(set, records);
        sim.AddDevice(port, device);
        sim.SetUnplugged(port, true);
    }

    // The search runs about as often as its one-second timer would, until done
    // holds (a pass after every poll would count the watchdog's passes up
    // while records are still coming).
    bool SearchUntil(const std::function<bool()>& done) {
        QElapsedTimer sinceTrigger;
        return PollUntil(
            [&] {
                if (!sinceTrigger.isValid() || sinceTrigger.elapsed() >= 250) {
                    form1->SearchDeviceTask->Trigger();
                    sinceTrigger.start();
                }
                return done();
            },
            15000);
    }

    QString Status() const { return form1->StatusLine->text(); }

    BoxAnswerer answerer{[this](QMessageBox& box) {
        boxes.push_back(box.text());
        box.reject();
    }};
};

TEST_F(FleetModeWindow, TwoDevicesAreDownloadedOnceEachAndTheFirstPluggedInAgainIsLeftAlone) {
    InstallFiles();
    AddDevice("SIM1", "KV26000001", 4, 1);
    AddDevice("SIM2", "KV26000002", 7, 2);
    ports.names = {"SIM1", "SIM2"};
    OpenWindows();
    state.FleetMode = true;  // the switch ticked (the settings file read at start says off)
    form1->show();
    form1->BootDelayTimerTimer();

    sim.SetUnplugged("SIM1", false);
    const QString done1 =
        "KOVAN KV26000001 on SIM1: 4 records downloaded. Done, you may unplug it.";
    ASSERT_TRUE(SearchUntil([&] { return Status() == done1; })) << Status().toStdString();
    EXPECT_TRUE(viewForm->isVisible());
    EXPECT_EQ(viewForm->Grid().RowCount(), 5);  // titles and four records
    EXPECT_EQ(Log().count(done1), 1);

    sim.SetUnplugged("SIM1", true);
    ASSERT_TRUE(SearchUntil([&] { return state.Connected.load() == 0; }));
    EXPECT_FALSE(Status().contains("Lost")) << Status().toStdString();

    sim.SetUnplugged("SIM2", false);
    const QString done2 =
        "KOVAN KV26000002 on SIM2: 7 records downloaded. Done, you may unplug it.";
    ASSERT_TRUE(SearchUntil([&] { return Status() == done2; })) << Status().toStdString();
    EXPECT_EQ(viewForm->Grid().RowCount(), 8);
    sim.SetUnplugged("SIM2", true);
    ASSERT_TRUE(SearchUntil([&] { return state.Connected.load() == 0; }));

    sim.SetUnplugged("SIM1", false);
    const QString again =
        "KOVAN KV26000001 on SIM1 was downloaded 0 min ago and is not downloaded again. You may "
        "unplug it.";
    ASSERT_TRUE(SearchUntil([&] { return Status() == again; })) << Status().toStdString();
    // The results of the second device are still those shown: no download ran.
    EXPECT_EQ(viewForm->Grid().RowCount(), 8);
    EXPECT_EQ(Log().count(done1), 1);
    EXPECT_EQ(Log().count("Fleet mode: downloading"), 2);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
