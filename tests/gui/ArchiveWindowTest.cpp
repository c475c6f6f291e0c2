// The archive window over a small archive stored through the archive's own
// store: the device list with its calibration badges, the filters, sorting in
// the database, lazy fetching, the details of a record with odd bytes in its
// free text, the exports, and the main window's button to it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <fstream>
#include <functional>
#include <set>

#include "app/ui/MainUnit.h"
#include "archive/ArchiveFixtures.h"
#include "archive/ArchiveRetention.h"
#include "archive/ArchiveStore.h"
#include "archive/ArchiveUpdateHistory.h"
#include "archive/ui/ArchiveForm.h"
#include "archive/ui/ArchiveRecordsModel.h"
#include "archive/ui/UpdateHistoryDialog.h"
#include "gui/GuiTestSupport.h"
#include "gui/WindowFixture.h"
#include "results/ResultsFormat.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

struct StoredTest {
    int counter;
    TDate date;
    int reading;  // below zero: none, as for a record read from a results file
    const char* shown;
    bool alcohol;
    ArchiveTestMode mode;
    ArchiveUnit unit;
    std::string text;
};

ArchiveRecordValues ValuesOf(const StoredTest& t, int row) {
    ArchiveRecordValues v;
    v.SourceRow = row;
    v.Counter = t.counter;
    v.Date = t.date;
    v.Time = TTime{9, 30, 0};
    if (t.reading >= 0) {
        v.ModeByte = 0;
        v.Reading = t.reading;
    }
    v.FreeText = t.text;
    v.TestMode = t.mode;
    v.Unit = t.unit;
    v.Alcohol = t.alcohol;
    v.ShownMode = t.mode == ArchiveTestMode::Quick     ? "Quick Test"
                  : t.mode == ArchiveTestMode::Passive ? "Passive Test"
                                                       : "Active Test";
    v.ShownResult = t.shown;
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", t.date.Day, t.date.Month, t.date.Year);
    v.ShownDate = date;
    v.ShownTime = "09:30:00";
    return v;
}

void Store(Archive& archive, const std::string& serial, TDate cal, int cycle,
           const std::vector<StoredTest>& tests,
           std::optional<std::string> fileName = std::nullopt) {
    ArchiveSource source;
    source.Kind = fileName ? ArchiveSourceKind::ImportedFile : ArchiveSourceKind::Download;
    source.FileName = fileName;
    source.Device.Model = "KOVAN";
    source.Device.Serial = serial;
    source.Device.SWVer = "V2.13";
    source.Device.Cal = cal;
    source.Device.CalCycle = cycle;
    source.Origin = ArchiveOrigin{1'717'000'000'000, "PC-1", "tester"};
    source.RecordCount = static_cast<int>(tests.size());
    source.ContentSha256 = "00";
    for (size_t i = 0; i < tests.size(); ++i)
        source.Records.push_back(ValuesOf(tests[i], static_cast<int>(i) + 1));
    const ArchiveStoreResult stored = StoreSource(archive, source);
    ASSERT_FALSE(stored.Error.Failed()) << stored.Error.Detail;
}

const std::string kOddText("odd\xFF\x00z", 6);

// Four devices seen on 1 June 2024: A100 due in January, B200 due in eight
// days, C300 overdue since June 2023, D400 without a calibration date.
class ArchiveWindowTest : public ::testing::Test {
  protected:
    ArchiveWindowTest() {
        auto archive = Open();
        constexpr auto MgL = ArchiveUnit::MgL;
        constexpr auto Ug = ArchiveUnit::Ug100ml;
        constexpr auto Active = ArchiveTestMode::Active;
        Store(*archive, "A100", {2024, 1, 15}, 365,
              {{1, {2024, 3, 1}, 0, "0.00 mg/l", false, Active, MgL, "morning shift"},
               {2, {2024, 3, 5}, 350, "0.35 mg/l", true, Active, MgL, "driver; \"Smith\""},
               {3, {2024, 4, 10}, 120, "0.12 mg/l", true, ArchiveTestMode::Quick, MgL, kOddText}});
        Store(*archive, "B200", {2023, 6, 10}, 365,
              {{1, {2024, 3, 2}, 800, "80 ug/100ml", true, ArchiveTestMode::Passive, Ug, "gate 2"},
               {2, {2024, 5, 1}, 0, "0 ug/100ml", false, Active, Ug, ""}});
        Store(*archive, "C300", {2023, 1, 1}, 180,
              {{1, {2024, 2, 1}, 50, "0.05 mg/l", true, Active, MgL, "depot"}});
        Store(*archive, "D400", {0, 0, 0}, 0,
              {{7, {2024, 1, 20}, 10, "0.01 mg/l", true, Active, MgL, "from the office"}},
              "fleet-january.txt");
    }
    ~ArchiveWindowTest() override { QLocale::setDefault(QLocale::c()); }

    std::unique_ptr<Archive> Open() {
        ArchiveError error;
        auto archive = Archive::Open(folder_.Path() / "archive.sqlite", error);
        EXPECT_TRUE(archive) << error.Detail;
        return archive;
    }
    std::unique_ptr<TArchiveForm> Window() {
        return std::make_unique<TArchiveForm>(
            texts_, Open(), std::chrono::year_month_day{year(2024), month(6), day(1)});
    }

    static int DeviceRow(TArchiveForm& w, const std::string& serial) {
        for (int r = 0; r < w.DeviceModel()->rowCount(); ++r)
            if (w.DeviceModel()->index(r, 1).data().toString().toStdString() == serial) return r;
        return -1;
    }
    static void ChooseDevices(TArchiveForm& w, const std::vector<std::string>& serials) {
        w.DeviceView()->clearSelection();
        for (const std::string& s : serials)
            w.DeviceView()->selectionModel()->select(
                w.DeviceModel()->index(DeviceRow(w, s), 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // "serial/counter" of every record the window lists, in its order.
    static std::vector<std::string> Listed(TArchiveForm& w) {
        ArchiveRecordsModel* m = w.RecordsModel();
        while (m->canFetchMore()) m->fetchMore();
        std::vector<std::string> out;
        for (int r = 0; r < m->rowCount(); ++r) {
            const ArchiveRecordRow row = m->RowAt(r);
            out.push_back(row.Serial + "/" + std::to_string(row.Counter));
        }
        return out;
    }

    // Lets the window's events run until the search typed last has been
    // applied (the count no longer says all seven records).
    static void WaitForSearch(TArchiveForm& w) {
        EXPECT_TRUE(WaitUntil([&] {
            QApplication::processEvents();
            return !w.CountText().startsWith("7 records");
        })) << w.CountText().toStdString();
    }

    TempFolder folder_;
    TextTable texts_;
};

TEST_F(ArchiveWindowTest, TheWindowFitsA1024PixelScreenInEveryLanguage) {
    for (const char* file :
         {"languages.ini", "languages.de.ini", "languages.es.ini", "languages.fr.ini"}) {
        SCOPED_TRACE(file);
        TextTable texts;
        ASSERT_TRUE(
            LoadTextTableFile(texts, std::filesystem::path(BREV_SOURCE_DIR) / "settings" / file));
        TArchiveForm w(texts, Open(), std::chrono::year_month_day{year(2024), month(6), day(1)});
        // With the server's switch and "Send now" shown too.
        w.SetServer([](std::string&) { return std::unique_ptr<Archive>(); }, [] {});
        w.show();
        QApplication::processEvents();
        // Room is left for the window frame.
        EXPECT_LE(w.minimumSizeHint().width(), 1000);
        EXPECT_LE(w.minimumSizeHint().height(), 700);
        // It opens no larger than the screen it is on (or than it must be: the
        // test screen is 800 pixels wide).
        const QSize screen = w.screen()->availableGeometry().size();
        EXPECT_LE(w.width(), std::max(screen.width(), w.minimumSizeHint().width()));
        EXPECT_LE(w.height(), screen.height());
    }
}

TEST_F(ArchiveWindowTest, TheFreeTextSearchWaitsUntilTypingPauses) {
    auto w = Window();
    auto* edit = w->findChild<QLineEdit*>("textEdit");
    ASSERT_TRUE(edit);
    // Typed letter by letter: nothing is asked of the database while typing
    // goes on.
    for (const char* letter : {"d", "e", "p"}) edit->insert(letter);
    EXPECT_TRUE(w->CountText().startsWith("7 records")) << w->CountText().toStdString();
    EXPECT_EQ(Listed(*w).size(), 7u);
    for (const char* letter : {"o", "t"}) edit->insert(letter);
    EXPECT_TRUE(w->CountText().startsWith("7 records")) << w->CountText().toStdString();
    // Once typing pauses, the search is applied.
    WaitForSearch(*w);
    EXPECT_EQ(Listed(*w), std::vector<std::string>{"C300/1"});
    EXPECT_TRUE(w->CountText().startsWith("1 records")) << w->CountText().toStdString();
}

TEST_F(ArchiveWindowTest, AnExportRightAfterTypingHoldsWhatWasTyped) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto w = Window();
    w->findChild<QLineEdit*>("textEdit")->setText("gate");
    const auto file = folder_.Path() / "typed.csv";
    std::string failure;
    ASSERT_TRUE(w->Export(ArchiveExportKind::Csv, file, failure)) << failure;
    EXPECT_EQ(ReadBytes(file),
              "Model,Serial number,Counter,Date,Time,Mode,Result,Reading,Unit,Raw reading,Free "
              "text\r\n"
              "KOVAN,B200,1,2024-03-02,09:30:00,Passive Test,Alcohol found,80,ug/100ml,800,gate "
              "2\r\n");
}

// The fields of a .csv table: lines at CR LF outside quotes, fields at the
// separator outside quotes, doubled quotes inside quotes read as one.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text, char separator) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.emplace_back(1);
            ++i;
        } else {
            rows.back().back() += c;
        }
    }
    if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
    return rows;
}

TEST_F(ArchiveWindowTest, CsvExportWithEachSeparatorChoiceIsReadBackAsWritten) {
    struct Case {
        const char* name;
        QLocale locale;
        int choice;  // place in the separator box
        char separator, decimal;
    };
    const Case cases[] = {
        {"locale, German", QLocale(QLocale::German, QLocale::Germany), 0, ';', ','},
        {"locale, English", QLocale(QLocale::English, QLocale::UnitedStates), 0, ',', '.'},
        {"comma, German", QLocale(QLocale::German, QLocale::Germany), 1, ',', '.'},
        {"semicolon, English", QLocale(QLocale::English, QLocale::UnitedStates), 2, ';', '.'},
        {"semicolon, German", QLocale(QLocale::German, QLocale::Germany), 2, ';', ','},
        {"tab, German", QLocale(QLocale::German, QLocale::Germany), 3, '\t', ','},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLocale::setDefault(c.locale);
        auto w = Window();
        ChooseDevices(*w, {"A100"});
        auto* box = w->findChild<QComboBox*>("csvSeparator");
        ASSERT_TRUE(box);
        ASSERT_EQ(box->count(), 4);
        box->setCurrentIndex(c.choice);
        const auto file = folder_.Path() / "choice.csv";
        std::string failure;
        ASSERT_TRUE(w->Export(ArchiveExportKind::Csv, file, failure)) << failure;
        const auto rows = ReadCsv(ReadBytes(file), c.separator);
        ASSERT_EQ(rows.size(), 4u);
        for (const auto& row : rows) EXPECT_EQ(row.size(), 11u);
        EXPECT_EQ(rows[0][7], "Reading");
        const std::string point(1, c.decimal);
        EXPECT_EQ(rows[1][7], "0" + point + "00");
        EXPECT_EQ(rows[2][7], "0" + point + "35");
        EXPECT_EQ(rows[2][9], "350");
        EXPECT_EQ(rows[2][10], "driver; \"Smith\"");
        EXPECT_EQ(rows[3][10], kOddText);
        EXPECT_EQ(rows[3][3], "2024-04-10");
    }
}

TEST_F(ArchiveWindowTest, DeviceListShowsEveryDeviceWithItsCalibrationBadge) {
    auto w = Window();
    struct Expected {
        std::string serial, badge, records;
    };
    const Expected cases[] = {{"A100", "due (2025-01-14)", "3"},
                              {"B200", "soon (2024-06-09)", "2"},
                              {"C300", "overdue (2023-06-30)", "1"},
                              {"D400", "unknown", "1"}};
    ASSERT_EQ(w->DeviceModel()->rowCount(), 4);
    std::set<QRgb> colours;
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.serial);
        const int row = DeviceRow(*w, e.serial);
        ASSERT_GE(row, 0);
        EXPECT_EQ(w->DeviceModel()->index(row, 0).data().toString(), "KOVAN");
        EXPECT_EQ(w->DeviceModel()->index(row, 2).data().toString(), "V2.13");
        EXPECT_EQ(w->DeviceModel()->index(row, 4).data().toString().toStdString(), e.records);
        EXPECT_EQ(w->DeviceModel()->index(row, 5).data().toString().toStdString(), e.badge);
        colours.insert(
            w->DeviceModel()->index(row, 5).data(Qt::BackgroundRole).value<QBrush>().color().rgb());
    }
    EXPECT_EQ(colours.size(), 4u) << "each badge has a colour of its own";
    // The imported file is no download.
    EXPECT_TRUE(w->DeviceModel()->index(DeviceRow(*w, "D400"), 3).data().toString().isEmpty());
    EXPECT_FALSE(w->DeviceModel()->index(DeviceRow(*w, "A100"), 3).data().toString().isEmpty());
}

TEST_F(ArchiveWindowTest, ClickingTheCalibrationHeaderPutsTheOverdueDeviceFirst) {
    auto w = Window();
    w->DeviceView()->horizontalHeader()->setSortIndicator(5, Qt::AscendingOrder);
    std::vector<std::string> order;
    for (int r = 0; r < 4; ++r)
        order.push_back(w->DeviceModel()->index(r, 1).data().toString().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"C300", "B200", "A100", "D400"}));
    w->DeviceView()->horizontalHeader()->setSortIndicator(4, Qt::DescendingOrder);
    EXPECT_EQ(w->DeviceModel()->index(0, 1).data().toString(), "A100");
}

TEST_F(ArchiveWindowTest, FiltersNarrowTheRecords) {
    struct Case {
        const char* name;
        std::function<void(TArchiveForm&)> set;
        std::vector<std::string> listed;  // in the order of test date
    };
    const Case cases[] = {
        {"no filter lists every device",
         [](TArchiveForm&) {},
         {"D400/7", "C300/1", "A100/1", "B200/1", "A100/2", "A100/3", "B200/2"}},
        {"one device", [](TArchiveForm& w) { ChooseDevices(w, {"B200"}); }, {"B200/1", "B200/2"}},
        {"two devices",
         [](TArchiveForm& w) {
             ChooseDevices(w, {"C300", "B200"});
         },
         {"C300/1", "B200/1", "B200/2"}},
        {"alcohol found",
         [](TArchiveForm& w) { w.findChild<QComboBox*>("resultBox")->setCurrentIndex(1); },
         {"D400/7", "C300/1", "B200/1", "A100/2", "A100/3"}},
        {"no alcohol",
         [](TArchiveForm& w) { w.findChild<QComboBox*>("resultBox")->setCurrentIndex(3); },
         {"A100/1", "B200/2"}},
        {"quick tests",
         [](TArchiveForm& w) { w.findChild<QComboBox*>("modeBox")->setCurrentIndex(2); },
         {"A100/3"}},
        {"micrograms",
         [](TArchiveForm& w) { w.findChild<QComboBox*>("unitBox")->setCurrentIndex(2); },
         {"B200/1", "B200/2"}},
        {"free text with a quote",
         [](TArchiveForm& w) {
             w.findChild<QLineEdit*>("textEdit")->setText("\"Smith");
             WaitForSearch(w);
         },
         {"A100/2"}},
        {"March, both ends included",
         [](TArchiveForm& w) {
             w.findChild<QDateEdit*>("fromDate")->setDate(QDate(2024, 3, 1));
             w.findChild<QCheckBox*>("fromCheck")->setChecked(true);
             w.findChild<QDateEdit*>("toDate")->setDate(QDate(2024, 3, 5));
             w.findChild<QCheckBox*>("toCheck")->setChecked(true);
         },
         {"A100/1", "B200/1", "A100/2"}},
        {"device, result and date together",
         [](TArchiveForm& w) {
             ChooseDevices(w, {"A100"});
             w.findChild<QComboBox*>("resultBox")->setCurrentIndex(1);
             w.findChild<QDateEdit*>("fromDate")->setDate(QDate(2024, 4, 1));
             w.findChild<QCheckBox*>("fromCheck")->setChecked(true);
         },
         {"A100/3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = Window();
        c.set(*w);
        EXPECT_EQ(Listed(*w), c.listed);
        EXPECT_TRUE(w->CountText().startsWith(QString::number(c.listed.size()) + " records"))
            << w->CountText().toStdString();
    }
}

TEST_F(ArchiveWindowTest, TheResultColumnAndFilterSayTraceWhereTheResultsWindowDrawsARedRow) {
    {
        auto archive = Open();
        constexpr auto MgL = ArchiveUnit::MgL;
        constexpr auto Active = ArchiveTestMode::Active;
        // A raw reading of 3 is shown as 0.00 mg/l: the results window drew it red.
        Store(*archive, "T600", {2024, 1, 15}, 365,
              {{1, {2024, 5, 10}, 3, "0.00 mg/l", false, Active, MgL, "below the display"},
               {2, {2024, 5, 11}, 0, "0.00 mg/l", false, Active, MgL, ""},
               {3, {2024, 5, 12}, 45, "0.04 mg/l", true, Active, MgL, ""}});
        // A results file holds only what was shown: alcohol or none.
        Store(*archive, "T700", {2024, 1, 15}, 365,
              {{1, {2024, 5, 13}, -1, "0.00 mg/l", false, Active, MgL, ""},
               {2, {2024, 5, 14}, -1, "0.04 mg/l", true, Active, MgL, ""}},
              "saved.csv");
    }
    auto w = Window();
    auto* box = w->findChild<QComboBox*>("resultBox");
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(1), "Alcohol found");
    EXPECT_EQ(box->itemText(2), "Trace");
    EXPECT_EQ(box->itemText(3), "No alcohol");

    ChooseDevices(*w, {"T600", "T700"});
    ASSERT_EQ(Listed(*w),
              (std::vector<std::string>{"T600/1", "T600/2", "T600/3", "T700/1", "T700/2"}));
    ArchiveRecordsModel* m = w->RecordsModel();
    EXPECT_FALSE(w->RecordsView()->isColumnHidden(kRecordAlcohol));
    EXPECT_EQ(m->headerData(kRecordAlcohol, Qt::Horizontal).toString(), "Result");
    const char* shown[] = {"Trace", "No alcohol", "Alcohol found", "No alcohol", "Alcohol found"};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(m->index(r, kRecordAlcohol).data().toString(), shown[r]) << "row " << r;
    EXPECT_TRUE(
        m->index(0, kRecordAlcohol).data(Qt::ToolTipRole).toString().contains("resolution"));
    EXPECT_FALSE(m->index(1, kRecordAlcohol).data(Qt::ToolTipRole).isValid());

    w->RecordsView()->setCurrentIndex(m->index(0, kRecordCounter));
    EXPECT_TRUE(w->DetailsText().contains("Result: Trace")) << w->DetailsText().toStdString();
    EXPECT_TRUE(w->DetailsText().contains("Raw reading: 3")) << w->DetailsText().toStdString();
    w->RecordsView()->setCurrentIndex(m->index(3, kRecordCounter));
    EXPECT_FALSE(w->DetailsText().contains("Raw reading")) << w->DetailsText().toStdString();

    // Every device: the one trace, and the tests without any result.
    w->DeviceView()->clearSelection();
    box->setCurrentIndex(2);
    EXPECT_EQ(Listed(*w), std::vector<std::string>{"T600/1"});
    EXPECT_TRUE(w->CountText().startsWith("1 records")) << w->CountText().toStdString();
    box->setCurrentIndex(3);
    EXPECT_EQ(Listed(*w), (std::vector<std::string>{"A100/1", "B200/2", "T600/2", "T700/1"}));
}

TEST_F(ArchiveWindowTest, SortingByReadingOrdersTheRecordsInTheDatabase) {
    auto w = Window();
    ChooseDevices(*w, {"A100", "C300"});
    w->RecordsView()->horizontalHeader()->setSortIndicator(kRecordShownResult, Qt::AscendingOrder);
    EXPECT_EQ(Listed(*w), (std::vector<std::string>{"A100/1", "C300/1", "A100/3", "A100/2"}));
    w->RecordsView()->horizontalHeader()->setSortIndicator(kRecordShownResult, Qt::DescendingOrder);
    EXPECT_EQ(Listed(*w), (std::vector<std::string>{"A100/2", "A100/3", "C300/1", "A100/1"}));
    // A filter keeps the order.
    w->findChild<QComboBox*>("resultBox")->setCurrentIndex(1);
    EXPECT_EQ(Listed(*w), (std::vector<std::string>{"A100/2", "A100/3", "C300/1"}));
    EXPECT_FALSE(w->RecordsView()->isColumnHidden(kRecordShownResult));
    EXPECT_TRUE(w->RecordsView()->isColumnHidden(kRecordId));
}

TEST_F(ArchiveWindowTest, ManyRecordsAreFetchedABlockAtATime) {
    std::vector<StoredTest> many;
    for (int c = 1; c <= 3000; ++c)
        many.push_back({c,
                        {2023, uint8_t(1 + c % 12), uint8_t(1 + c % 28)},
                        c,
                        "0.01 mg/l",
                        true,
                        ArchiveTestMode::Active,
                        ArchiveUnit::MgL,
                        "bulk"});
    Store(*Open(), "E500", {2024, 1, 1}, 365, many);
    auto w = Window();
    ChooseDevices(*w, {"E500"});
    EXPECT_LT(w->RecordsModel()->rowCount(), 3000);
    EXPECT_TRUE(w->RecordsModel()->canFetchMore());
    EXPECT_TRUE(w->CountText().startsWith("3000 records"));
    EXPECT_EQ(Listed(*w).size(), 3000u);
}

TEST_F(ArchiveWindowTest, DetailsShowTheFreeTextWithOddBytesAndWhereTheRecordCameFrom) {
    auto w = Window();
    w->findChild<QComboBox*>("modeBox")->setCurrentIndex(2);  // the quick test, A100/3
    ASSERT_EQ(w->RecordsModel()->rowCount(), 1);
    w->RecordsView()->setCurrentIndex(w->RecordsModel()->index(0, kRecordCounter));
    const QString details = w->DetailsText();
    EXPECT_TRUE(details.contains("Free text: odd\\xFF\\x00z")) << details.toStdString();
    EXPECT_TRUE(details.contains("Free text bytes: 6F 64 64 FF 00 7A")) << details.toStdString();
    EXPECT_TRUE(details.contains("Source: Downloaded, archived ")) << details.toStdString();
    EXPECT_EQ(w->RecordsModel()->RowAt(0).FreeText, kOddText);

    ChooseDevices(*w, {"D400"});
    w->findChild<QComboBox*>("modeBox")->setCurrentIndex(0);
    ASSERT_EQ(w->RecordsModel()->rowCount(), 1);
    w->RecordsView()->setCurrentIndex(w->RecordsModel()->index(0, kRecordCounter));
    EXPECT_TRUE(w->DetailsText().contains("Imported from the file fleet-january.txt, archived "))
        << w->DetailsText().toStdString();
}

TEST_F(ArchiveWindowTest, CsvExportFollowsTheLocaleAndIsReadBackAsWritten) {
    struct Case {
        QLocale locale;
        std::string expected;
    };
    const std::string odd =
        "KOVAN;A100;3;2024-04-10;09:30:00;Quick Test;Alcohol found;0,12;mg/l;120;" + kOddText +
        "\r\n";
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany),
         "Model;Serial number;Counter;Date;Time;Mode;Result;Reading;Unit;Raw reading;Free text\r\n"
         "KOVAN;A100;1;2024-03-01;09:30:00;Active Test;No alcohol;0,00;mg/l;0;morning shift\r\n"
         "KOVAN;A100;2;2024-03-05;09:30:00;Active Test;Alcohol found;0,35;mg/l;350;"
         "\"driver; \"\"Smith\"\"\"\r\n" +
             odd},
        {QLocale(QLocale::English, QLocale::UnitedStates),
         "Model,Serial number,Counter,Date,Time,Mode,Result,Reading,Unit,Raw reading,Free text\r\n"
         "KOVAN,A100,1,2024-03-01,09:30:00,Active Test,No alcohol,0.00,mg/l,0,morning shift\r\n"
         "KOVAN,A100,2,2024-03-05,09:30:00,Active Test,Alcohol found,0.35,mg/l,350,"
         "\"driver; \"\"Smith\"\"\"\r\n"
         "KOVAN,A100,3,2024-04-10,09:30:00,Quick Test,Alcohol found,0.12,mg/l,120," +
             kOddText + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        auto w = Window();
        ChooseDevices(*w, {"A100"});
        const auto file = folder_.Path() / "out.csv";
        std::string failure;
        ASSERT_TRUE(w->Export(ArchiveExportKind::Csv, file, failure)) << failure;
        EXPECT_EQ(ReadBytes(file), c.expected);
    }
}

TEST_F(ArchiveWindowTest, ResultsFileWorkbookAndReportAreMadeForOneDevice) {
    auto w = Window();
    std::string failure;
    EXPECT_FALSE(w->Export(ArchiveExportKind::ResultsText, folder_.Path() / "all.txt", failure));
    EXPECT_NE(failure.find("belong to 4 devices"), std::string::npos) << failure;
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "all.txt"));

    ChooseDevices(*w, {"A100"});
    const auto text = folder_.Path() / "a100.txt";
    ASSERT_TRUE(w->Export(ArchiveExportKind::ResultsText, text, failure)) << failure;
    const ResultsFileContent read = ReadResultsFileContent(text);
    ASSERT_EQ(read.Rows.size(), 3u);
    EXPECT_EQ(read.Rows[1][2], "0.35 mg/l");
    EXPECT_NE(ReadBytes(text).find("A100"), std::string::npos);

    const auto book = folder_.Path() / "a100.xlsx";
    ASSERT_TRUE(w->Export(ArchiveExportKind::Workbook, book, failure)) << failure;
    EXPECT_EQ(ReadBytes(book).substr(0, 2), "PK");
    const auto pdf = folder_.Path() / "a100.pdf";
    ASSERT_TRUE(w->Export(ArchiveExportKind::Report, pdf, failure)) << failure;
    EXPECT_EQ(ReadBytes(pdf).substr(0, 5), "%PDF-");
}

using ArchiveButtonTest = WindowFixture;

TEST_F(ArchiveButtonTest, AnArchiveThatCannotBeOpenedIsNamedInABoxAndLeftAsItIs) {
    InstallFiles();
    std::filesystem::create_directories(paths.DataFolder);
    const auto file = paths.DataFolder / "archive.sqlite";
    {
        std::ofstream out(file, std::ios::binary);
        out << "these are somebody's notes, not a database\n";
    }
    TForm1 form(s, ports, paths);
    form.findChild<QPushButton*>("btnArchive")->click();
    const auto boxes = ui.Of("box");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("archive.sqlite"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("not an archive database"), std::string::npos) << boxes[0];
    EXPECT_EQ(ReadBytes(file), "these are somebody's notes, not a database\n");
}

TEST_F(ArchiveButtonTest, TheArchiveButtonOpensTheLocalArchiveOfTheDataFolder) {
    InstallFiles();
    TForm1 form(s, ports, paths);
    form.findChild<QPushButton*>("btnArchive")->click();
    EXPECT_TRUE(ui.Of("box").empty());
    EXPECT_TRUE(std::filesystem::exists(paths.DataFolder / "archive.sqlite"));
    QWidget* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "ArchiveForm" && top->isVisible()) window = top;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowTitle().contains("archive.sqlite"));
}

}  // namespace

namespace {

TEST_F(ArchiveWindowTest, UpdateHistoryShowsTheRunsOfTheChosenDeviceOnly) {
    {
        auto archive = Open();
        ArchiveUpdateRun run;
        run.Serial = "A100";
        run.StartedAt = 1'800'000'000;
        run.FromVersion = "2.01.005";
        run.ToVersion = "2.03.000";
        run.Outcome = "interrupted";
        run.FailedStep = "0x85 write code";
        ASSERT_FALSE(AddUpdateRun(*archive, run).Failed());
        run.StartedAt += 100;
        run.FromVersion.clear();
        run.Outcome = "updated";
        run.FailedStep.clear();
        ASSERT_FALSE(AddUpdateRun(*archive, run).Failed());
        run.Serial = "B200";
        ASSERT_FALSE(AddUpdateRun(*archive, run).Failed());
    }
    auto w = Window();
    ChooseDevices(*w, {"A100"});
    auto* button = w->findChild<QPushButton*>("updateHistory");
    ASSERT_TRUE(button);
    button->click();
    auto* dialog = w->findChild<TUpdateHistoryDialog*>("updateHistory");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Update history of A100");
    QTableWidget* table = dialog->Table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text().toStdString(), "2027-01-15T08:00:00Z");
    EXPECT_EQ(table->item(0, 1)->text().toStdString(), "2.01.005");
    EXPECT_EQ(table->item(0, 3)->text().toStdString(), "interrupted: firmware incomplete");
    EXPECT_EQ(table->item(0, 4)->text().toStdString(), "0x85 write code");
    EXPECT_EQ(table->item(1, 1)->text().toStdString(), "unknown");
    EXPECT_EQ(table->item(1, 3)->text().toStdString(), "updated");
    EXPECT_TRUE(dialog->EmptyLabel()->isHidden());
    dialog->close();
}

// The questions a deletion asked, answered from a script (missing answers: No).
struct ScriptedConfirm {
    explicit ScriptedConfirm(std::vector<bool> script) : answers(std::move(script)) {}
    std::vector<bool> answers;
    std::vector<std::string> asked;
    TArchiveForm::Confirm Function() {
        return [this](const std::string& question) {
            asked.push_back(question);
            return asked.size() <= answers.size() && answers[asked.size() - 1];
        };
    }
};

TEST_F(ArchiveWindowTest, ADeletionIsAskedTwiceAndOnlyTwoYesesDeleteAndLogIt) {
    auto w = Window();
    RetentionScope a100;
    a100.Serial = "A100";
    for (const std::vector<bool>& answers : {std::vector<bool>{false}, {true, false}}) {
        ScriptedConfirm confirm{answers};
        EXPECT_EQ(w->DeleteRecords(a100, false, confirm.Function()), "");
        EXPECT_EQ(confirm.asked.size(), answers.size());
        EXPECT_EQ(Listed(*w).size(), 7u);
    }
    ScriptedConfirm confirm{{true, true}};
    const std::string answer = w->DeleteRecords(a100, false, confirm.Function());
    ASSERT_EQ(confirm.asked.size(), 2u);
    EXPECT_NE(confirm.asked[0].find("Delete the records of the device A100 from the archive"),
              std::string::npos)
        << confirm.asked[0];
    EXPECT_NE(confirm.asked[0].find("That is 3 records."), std::string::npos) << confirm.asked[0];
    EXPECT_NE(confirm.asked[1].find("cannot be brought back"), std::string::npos);
    EXPECT_NE(answer.find("Deleted 3 records"), std::string::npos) << answer;
    // The window shows what is left at once.
    const auto left = Listed(*w);
    EXPECT_EQ(left.size(), 4u);
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& r) { return r.starts_with("A100/"); }),
              0);
    ArchiveError error;
    auto archive = Open();
    const auto log = ArchiveLog(*archive, error);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Serial, "A100");
    EXPECT_EQ(log[0].RecordsDeleted, 3);
}

TEST_F(ArchiveWindowTest, ADeletionBeforeADayAsksNothingWhenNoRecordIsThatOld) {
    auto w = Window();
    RetentionScope old;
    old.Before = TDate{2020, 1, 1};
    ScriptedConfirm confirm{{true, true}};
    const std::string answer = w->DeleteRecords(old, false, confirm.Function());
    EXPECT_TRUE(confirm.asked.empty());
    EXPECT_NE(answer.find("nothing was deleted"), std::string::npos) << answer;
    EXPECT_EQ(Listed(*w).size(), 7u);
}

TEST_F(ArchiveWindowTest, RecordsAnUnreachableServerMayNotHoldAreKeptUnlessTheUserIncludesThem) {
    auto w = Window();
    w->SetArchiveServerAddress("postgresql://fleet@127.0.0.1:1/breath");
    RetentionScope march;
    march.Before = TDate{2024, 3, 3};  // A100/1, B200/1, C300/1 and D400/7
    ScriptedConfirm kept{{true, true}};
    const std::string refused = w->DeleteRecords(march, false, kept.Function());
    EXPECT_NE(refused.find("Nothing was deleted"), std::string::npos) << refused;
    EXPECT_EQ(Listed(*w).size(), 7u);

    ScriptedConfirm included{{true, true}};
    const std::string answer = w->DeleteRecords(march, true, included.Function());
    ASSERT_FALSE(included.asked.empty());
    EXPECT_NE(included.asked[0].find("are not on the archive server 127.0.0.1:1/breath yet and "
                                     "will be lost"),
              std::string::npos)
        << included.asked[0];
    EXPECT_NE(answer.find("Deleted 4 records"), std::string::npos) << answer;
    EXPECT_EQ(Listed(*w).size(), 3u);
}

TEST_F(ArchiveWindowTest, TheDeleteButtonTakesTheChosenDeviceAndAsksTwiceBeforeDeleting) {
    auto w = Window();
    ChooseDevices(*w, {"B200"});
    // The choice: every record of the chosen device.
    bool chose = false;
    QTimer chooser;
    chooser.setInterval(5);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "deleteDialog" || chose) return;
        chose = true;
        const auto choices = dialog->findChildren<QRadioButton*>();
        ASSERT_EQ(choices.size(), 2);
        EXPECT_TRUE(choices[1]->isEnabled());
        EXPECT_EQ(choices[1]->text().toStdString(), "Every record of the chosen device (B200)");
        choices[1]->setChecked(true);
        dialog->accept();
    });
    chooser.start();
    std::vector<std::string> boxes;
    BoxAnswerer answerer([&](QMessageBox& box) {
        boxes.push_back(box.text().toStdString());
        // Each question offers No first: the default button.
        if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
            EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
            yes->click();
        } else {
            box.button(QMessageBox::Ok)->click();
        }
    });
    auto* button = w->findChild<QPushButton*>("deleteRecords");
    ASSERT_TRUE(button);
    button->click();

    EXPECT_TRUE(chose);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("the records of the device B200"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("cannot be brought back"), std::string::npos) << boxes[1];
    EXPECT_NE(boxes[2].find("Deleted 2 records"), std::string::npos) << boxes[2];
    EXPECT_EQ(Listed(*w).size(), 5u);
}

}  // namespace

namespace {

// A download of K1001 archived here, and its results file saved on a PC set
// to German: the window's verify box says it is a match; without its
// alcohol-positive row the box names the missing counter.
TEST_F(ArchiveWindowTest, VerifyingAFileSavedInGermanShowsTheAnswerInABox) {
    const std::vector<std::string> tests = RecordPacketLines(1, 6);
    {
        auto archive = Open();
        ASSERT_FALSE(StoreDownload(*archive, DownloadOf("K1001", tests)).Error.Failed());
    }
    TextTable german;
    ASSERT_TRUE(LoadTextTableFile(
        german, std::filesystem::path(BREV_SOURCE_DIR) / "settings" / "languages.de.ini"));
    std::tm savedAt{};
    savedAt.tm_year = 124;
    std::vector<std::string> lines =
        ResultsFileLines(ShowRecords(tests, german, false), KovanInfo("K1001"), savedAt);
    std::string whole, withoutThird;
    for (size_t i = 0; i < lines.size(); ++i) {
        whole += lines[i] + "\r\n";
        // Counter 3 found 0.35 mg/l: the fourth line after the records marker.
        if (i == 11 + 3) continue;
        withoutThird += lines[i] + "\r\n";
    }
    ASSERT_NE(lines[11 + 3].find("0.35"), std::string::npos) << lines[11 + 3];
    const auto saved = folder_.Path() / "k1001-de.csv";
    const auto tampered = folder_.Path() / "k1001-de-tampered.csv";
    WriteBytes(saved, whole);
    WriteBytes(tampered, withoutThird);

    auto w = Window();
    EXPECT_EQ(w->VerifyFile(saved).Verdict(), VerifyVerdict::Differs);  // German unknown yet
    w->SetLanguageFolder(BREV_SOURCE_DIR);
    EXPECT_EQ(w->VerifyFile(saved).Verdict(), VerifyVerdict::Match);

    // The button: the file is chosen in the dialog, the answer shown in a box.
    std::vector<QString> boxes;
    std::filesystem::path choose = saved;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialog->selectFile(QString::fromStdString(choose.string()));
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back(box->text());
            box->accept();
        }
    });
    answer.start();
    w->VerifyButton()->click();
    choose = tampered;
    w->VerifyButton()->click();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].startsWith("match: the download of ")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[1].startsWith("incomplete: the download of ")) << boxes[1].toStdString();
    EXPECT_TRUE(boxes[1].contains("\nmissing counters: 3")) << boxes[1].toStdString();
}

}  // namespace
