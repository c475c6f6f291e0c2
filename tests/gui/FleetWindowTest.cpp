// The archive window over the fleet on the archive server (a real PostgreSQL
// server started by the test): the records come a page at a time, each with
// the site and PC that sent it, a site can be chosen, and the count line says
// when it is the server's estimate.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <set>

#include "archive/ArchiveFixtures.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveSend.h"
#include "archive/ServerFixture.h"
#include "archive/ui/ArchiveForm.h"
#include "archive/ui/ArchiveRecordsModel.h"
#include "archive/ui/ConflictsDialog.h"
#include "support/WaitUntil.h"

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

// One text table for the whole file; living at namespace scope, it outlives every window and
// connection, so the server opener in SetUp can use it without capturing it.
const TextTable kTexts;

// Builds a download of the given serial from the packet lines of records first through last, and
// sets the PC name it reports as its origin; SetUp relies on 1 to 200 giving the 200 north
// records.
ArchiveDownload DownloadFrom(const std::string& pc, const std::string& serial, int first,
                             int last) {
    ArchiveDownload download = DownloadOf(serial, RecordPacketLines(first, last));
    download.Origin.PcName = pc;
    return download;
}

// Two PCs at two sites: 200 records of K1001 from the north, 150 of K2002
// from the south; more than a page of the window.
class FleetWindow : public ::testing::Test {
  protected:
    // Fills the server before the window exists: each folder archive stores its own download and
    // sends it under its site name. The server then holds 350 records, while the window's own
    // archive, north's, holds 200.
    void SetUp() override {
        BREV_NEED_POSTGRES(PlainServer());
        passwords_ = std::make_unique<PasswordFile>(PlainServer(), PlainServer().Password());
        url_ = ServerUrl(PlainServer(), FreshDatabase(PlainServer(), "fleet_window"));
        // The address is read once from the URL and reused for both sends; a problem here stops
        // the test before any archive is touched.
        const ArchiveServerAddressRead address = ReadArchiveServerAddress(url_);
        ASSERT_EQ(address.Problem, AddressProblem::None) << address.Detail;
        for (auto [place, pc, site, serial, count] :
             {std::tuple{&north_, "PC-NORTH", "north", "K1001", 200},
              std::tuple{&south_, "PC-SOUTH", "south", "K2002", 150}}) {
            auto archive = place->Open();
            ASSERT_TRUE(archive);
            ASSERT_FALSE(
                StoreDownload(*archive, DownloadFrom(pc, serial, 1, count)).Error.Failed());
            // The site is given only when sending, while the PC name travels inside the download;
            // the window later shows both for each record.
            const SendReport sent = SendUnsent(*archive, address.Address, site);
            ASSERT_FALSE(sent.Problem) << sent.Problem.Detail;
        }
        // The window starts on north's archive, which is why the local view later lists 200
        // records and knows no sites.
        window_ = std::make_unique<TArchiveForm>(
            kTexts, north_.Open(), std::chrono::year_month_day{year(2024), month(6), day(1)});
        // The opener copies the URL, so it stays valid whenever the window connects, and it
        // reports a failure through problem.
        window_->SetServer(
            [url = url_](std::string& problem) { return OpenServerArchive(url, kTexts, problem); },
            {});
    }

    // Switches to the fleet and pumps events until the window stops connecting, allowing 20 s; the
    // final check prints the count line to show what the window reached.
    void ShowFleet() {
        window_->ShowFleet(true);
        ASSERT_TRUE(WaitUntil(
            [&] {
                QApplication::processEvents();
                return !window_->ConnectingToFleet();
            },
            std::chrono::milliseconds(20000)));
        ASSERT_TRUE(window_->ShowingFleet()) << window_->CountText().toStdString();
    }

    // Every record the window lists, fetched to the end; the ids are checked
    // to come once each.
    std::vector<ArchiveRecordRow> Listed() {
        // Loads every page first; without this loop only the first kPageRows rows would be seen.
        ArchiveRecordsModel* m = window_->RecordsModel();
        while (m->canFetchMore()) m->fetchMore();
        std::vector<ArchiveRecordRow> rows;
        std::set<int64_t> ids;
        for (int r = 0; r < m->rowCount(); ++r) {
            rows.push_back(m->RowAt(r));
            // set::insert gives false in second for an id already seen, which flags a row repeated
            // across pages.
            EXPECT_TRUE(ids.insert(rows.back().Id).second) << "row " << r << " given twice";
        }
        return rows;
    }

    std::unique_ptr<PasswordFile> passwords_;
    std::string url_;
    ArchiveInFolder north_, south_;
    TempFolder folder_;
    std::unique_ptr<TArchiveForm> window_;
};

TEST_F(FleetWindow, TheFleetComesAPageAtATimeWithTheSiteAndPcOfEachRecord) {
    ShowFleet();
    ArchiveRecordsModel* m = window_->RecordsModel();
    EXPECT_EQ(m->rowCount(), ArchiveRecordsModel::kPageRows);
    EXPECT_TRUE(m->canFetchMore());
    EXPECT_TRUE(window_->CountText().startsWith("350 records"))
        << window_->CountText().toStdString();

    QTableView* view = window_->RecordsView();
    EXPECT_FALSE(view->isColumnHidden(kRecordSite));
    EXPECT_FALSE(view->isColumnHidden(kRecordPcName));
    EXPECT_EQ(m->headerData(kRecordSite, Qt::Horizontal).toString(), "Site");
    EXPECT_EQ(m->headerData(kRecordPcName, Qt::Horizontal).toString(), "PC");

    // Newest first, over the edge of the first page.
    view->horizontalHeader()->setSortIndicator(kRecordTaken, Qt::DescendingOrder);
    // Sorting is set through the header, as a click would set it, and must hold across pages once
    // the rest is fetched.
    const std::vector<ArchiveRecordRow> rows = Listed();
    ASSERT_EQ(rows.size(), 350u);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const auto& a, const auto& b) { return a.Taken > b.Taken; }));
    // The first and last rows and two neighbours in the middle; each must pair the PC with its own
    // site.
    for (int r : {0, 255, 256, 349}) {
        const QString pc = m->index(r, kRecordPcName).data().toString();
        const QString site = m->index(r, kRecordSite).data().toString();
        EXPECT_TRUE((pc == "PC-NORTH" && site == "north") || (pc == "PC-SOUTH" && site == "south"))
            << r << ": " << pc.toStdString() << " " << site.toStdString();
    }
    view->setCurrentIndex(m->index(0, kRecordCounter));
    EXPECT_TRUE(window_->DetailsText().contains("Sent from PC-"))
        << window_->DetailsText().toStdString();
}

TEST_F(FleetWindow, TheFleetsCsvExportEndsEachLineWithItsSiteAndPc) {
    ShowFleet();
    const std::filesystem::path file = folder_.Path() / "fleet.csv";
    std::string failure;
    ASSERT_TRUE(window_->Export(ArchiveExportKind::Csv, file, failure)) << failure;
    // Read in binary so the CR of each line ending stays on the line, which the checks below
    // expect.
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A title line plus all 350 records, not just the page the view had loaded.
    ASSERT_EQ(lines.size(), 1u + 350);
    EXPECT_NE(lines[0].find("Site"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("PC\r")) << lines[0];
    // The separator follows the locale; the site comes before the PC.
    int north = 0, south = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        // The separator is taken from each line itself: "PC-NORTH\r" is 9 characters, so the
        // character 10 from the end is the one between site and PC, whatever the locale made it.
        north +=
            lines[i].ends_with("north" + lines[i].substr(lines[i].size() - 10, 1) + "PC-NORTH\r");
        south +=
            lines[i].ends_with("south" + lines[i].substr(lines[i].size() - 10, 1) + "PC-SOUTH\r");
    }
    EXPECT_EQ(north, 200);
    EXPECT_EQ(south, 150);
}

TEST_F(FleetWindow, ASiteIsChosenInTheFleetViewAndTheCountIsThenAnEstimate) {
    auto* sites = window_->findChild<QComboBox*>("siteBox");
    ASSERT_TRUE(sites);
    EXPECT_TRUE(sites->isHidden());  // this PC's archive knows no sites
    ShowFleet();
    EXPECT_FALSE(sites->isHidden());
    ASSERT_EQ(sites->count(), 3);
    EXPECT_EQ(sites->itemText(0), "Every site");
    EXPECT_EQ(sites->itemText(2), "south");

    // Choosing south leaves only K2002's 150 records, and the count line switches to its "about"
    // form.
    sites->setCurrentIndex(2);
    const std::vector<ArchiveRecordRow> rows = Listed();
    EXPECT_EQ(rows.size(), 150u);
    for (const auto& r : rows) EXPECT_EQ(r.Serial, "K2002");
    EXPECT_TRUE(window_->CountText().startsWith("about ")) << window_->CountText().toStdString();

    // Back to this PC: the site is no filter there, and its columns go.
    window_->ShowFleet(false);
    EXPECT_TRUE(sites->isHidden());
    EXPECT_TRUE(window_->RecordsView()->isColumnHidden(kRecordSite));
    // 200 is north's own download, from the archive the window was opened on.
    EXPECT_EQ(Listed().size(), 200u);
    EXPECT_TRUE(window_->CountText().startsWith("200 records"))
        << window_->CountText().toStdString();
}

TEST_F(FleetWindow, ADeviceWithConflictsIsMarkedAndItsConflictsAreListed) {
    // A third PC sends record 5 of K1001 with another reading.
    ArchiveInFolder east;
    {
        auto archive = east.Open();
        ASSERT_TRUE(archive);
        std::vector<std::string> lines = RecordPacketLines(1, 5);
        // Only the fifth line is replaced, with a reading of 777; records 1 to 4 stay as
        // RecordPacketLines makes them, so just one record can clash with north's copy.
        lines[4] = RecordPacketLine(5, 777, 2024, 3, 5, 8 + 5 % 10, 5 % 60, 0, 0x00, "test 5");
        ArchiveDownload download = DownloadOf("K1001", lines, 1'700'000'300'000);
        download.Origin.PcName = "PC-EAST";
        ASSERT_FALSE(StoreDownload(*archive, download).Error.Failed());
        const SendReport sent =
            SendUnsent(*archive, ReadArchiveServerAddress(url_).Address, "east");
        ASSERT_EQ(sent.Conflicts.size(), 1u) << sent.Problem.Detail;
    }
    EXPECT_TRUE(window_->ConflictsButton()->isHidden());  // this PC's archive has none
    ShowFleet();
    ASSERT_FALSE(window_->ConflictsButton()->isHidden());
    EXPECT_EQ(window_->ConflictsButton()->text(), "Conflicts (1)…");
    const QAbstractItemModel* devices = window_->DeviceView()->model();
    int marked = 0;
    for (int r = 0; r < devices->rowCount(); ++r) {
        // Column 1 of the device list holds the serial; a device with conflicts carries a tooltip
        // counting them, and only K1001 should have one.
        const QString tip = devices->index(r, 1).data(Qt::ToolTipRole).toString();
        if (tip.startsWith("1 records of this device")) {
            ++marked;
            EXPECT_EQ(devices->index(r, 1).data().toString(), "K1001");
        }
    }
    EXPECT_EQ(marked, 1);

    // The click opens the dialog as a child named conflicts, which is then found by that name.
    window_->ConflictsButton()->click();
    auto* list = window_->findChild<TConflictsDialog*>("conflicts");
    ASSERT_TRUE(list);
    QTableWidget* table = list->Table();
    ASSERT_EQ(table->rowCount(), 1);
    // Columns read as: serial, record number, north's copy in column 4, the other reading in
    // column 6, and the sender as PC (site) in column 7.
    EXPECT_EQ(table->item(0, 0)->text(), "K1001");
    EXPECT_EQ(table->item(0, 1)->text(), "5");
    EXPECT_TRUE(table->item(0, 4)->text().contains("north"))
        << table->item(0, 4)->text().toStdString();
    EXPECT_TRUE(table->item(0, 6)->text().contains("777"))
        << table->item(0, 6)->text().toStdString();
    EXPECT_EQ(table->item(0, 7)->text(), "PC-EAST (east)");
    list->close();

    window_->ShowFleet(false);
    EXPECT_TRUE(window_->ConflictsButton()->isHidden());
}

}  // namespace
