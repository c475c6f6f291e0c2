#pragma once
// The windows, the bridge and the device machinery together on a virtual
// breathalyser: the shared state runs on the bridge and the simulated ports,
// the main and results windows are made by OpenWindows once the test has set
// up its devices and files, and CloseWindows stops everything in order. A test
// class with members of its own that the windows use (a clock, a box answerer,
// web access) calls CloseWindows in its destructor, before they go.

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "app/ui/MainUnit.h"
#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "link/ReceiveRing.h"
#include "platform/gui/QtUi.h"
#include "results/ui/ViewUnit.h"
#include "search/SearchThreads.h"
#include "sim/SimComm.h"

class SimWindowFixture : public WindowFixture {
  protected:
    ~SimWindowFixture() override { CloseWindows(); }

    void CloseWindows() {
        if (closed_) return;
        closed_ = true;
        bridge.Shutdown();
        if (form1) form1->StopSearch();
        sim.StopComm();
    }

    // Bytes from the virtual devices go to the receive path; the windows are made
    // on the ports of the test (ports.names) and joined by the bridge.
    void OpenWindows() {
        sim.SetReceiveHandler([this](const uint8_t* buffer, size_t length) {
            Comm1ReceiveData(state, buffer, length);
        });
        form1 = std::make_unique<TForm1>(state, ports, paths);
        viewForm = std::make_unique<TViewForm>(state);
        bridge.Attach(form1.get(), viewForm.get());
    }

    QString Log() const { return form1->Memo1->toPlainText(); }

    // Runs search passes until the connection is reported and the main buttons are on.
    bool Connect() {
        form1->BootDelayTimerTimer();
        return PollUntil(
            [&] {
                form1->SearchDeviceTask->Trigger();
                return form1->btnDownload->isEnabled() &&
                       Log().contains("Breathalyser successfully connected.");
            },
            10000);
    }

    SimComm sim;
    QtUi bridge{"Brevalon® Data Manager"};
    SharedState state{bridge, sim};
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TViewForm> viewForm;
    std::vector<QString> boxes;  // the texts of the boxes shown, in order

  private:
    bool closed_ = false;
};
