// The program entry: the composition root. It creates the shared state and the
// platform services, the four windows in their fixed order, runs the message
// loop, and at exit stops the threads in order: search (with the dispatcher it
// runs), then the serial I/O.

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/DownloadArchiver.h"
#include "app/ui/MainUnit.h"
#include "archive/ArchiveKeeping.h"
#include "archive/ArchiveUpdateHistory.h"
#include "config/Languages.h"
#include "config/Settings.h"
#include "config/ui/SetupUnit.h"
#include "core/ProgramVersion.h"
#include "core/SharedState.h"
#include "firmware/FirmwareFileIo.h"
#include "link/ReceiveRing.h"
#include "platform/DemoFirmware.h"
#include "platform/FreedMemory.h"
#include "platform/PlatformPaths.h"
#include "platform/QtComm.h"
#include "platform/QtPortLister.h"
#include "platform/QtSelfUpdate.h"
#include "platform/QtWebAccess.h"
#include "platform/gui/QtUi.h"
#include "platform/gui/WindowPlacement.h"
#include "results/ui/ViewUnit.h"
#include "results/ui/WatchUnit.h"
#include "sim/DemoDevice.h"
#include "sim/SimComm.h"

namespace {

constexpr const char* kApplicationTitle = "Brevalon® Data Manager";
// The application id: the name of the installed desktop entry, icon and AppStream
// metadata, which Wayland docks look up for the window's icon.
constexpr const char* kDesktopFileName = "org.brevalon.datamanager";

struct Options {
    std::vector<std::string> Ports;  // empty: every serial port of the machine
    bool Demo = false;
    bool ArchiveGiven = false;  // --archive names the archive server for this run
    std::string Archive;
};

// The window program's options. Its --help text is also what its manual page is
// checked against.
struct OptionParser {
    QCommandLineParser parser;
    QCommandLineOption helpOption = parser.addHelpOption();
    QCommandLineOption versionOption = parser.addVersionOption();
    QCommandLineOption portOption{
        QStringLiteral("port"),
        QStringLiteral("Search only this serial port (may be given several times)."),
        QStringLiteral("NAME")};
    QCommandLineOption demoOption{
        QStringLiteral("demo"),
        QStringLiteral(
            "Connect a virtual breathalyser with stored results instead of a real one.")};

    QCommandLineOption archiveOption{
        QStringLiteral("archive"),
        QStringLiteral("Send every download to this shared archive server (a PostgreSQL URL, "
                       "e.g. postgresql://user@host:5432/fleet?sslmode=require; the password "
                       "comes from the PostgreSQL password file) instead of the one in the "
                       "settings; \"\" for none."),
        QStringLiteral("URL")};

    OptionParser() {
        parser.setApplicationDescription(QString::fromUtf8(kApplicationTitle));
        parser.addOption(portOption);
        parser.addOption(demoOption);
        parser.addOption(archiveOption);
    }
};

// --help and --version are answered before the application object exists, so
// that they need no display. Returns true when one of them was given and the
// program should end.
bool AnswerHelpOrVersion(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    OptionParser options;
    // The Qt options (-platform, -reverse ...) are unknown here and must not be
    // read as bundles of one-letter options; they are looked at once the
    // application object has taken them out.
    options.parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    (void)options.parser.parse(arguments);
    // --help-all would add Qt's own options, which only an application object
    // knows: answered like --help (whose last line names them).
    if (options.parser.isSet(options.helpOption) ||
        options.parser.isSet(QStringLiteral("help-all"))) {
        QString text = options.parser.helpText();
        // Without an application object the parser cannot know its own name.
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("brevalon-data-manager"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::fputs("\nThe usual Qt options (such as -platform) are accepted as well.\n", stdout);
        return true;
    }
    if (options.parser.isSet(options.versionOption)) {
        std::printf("brevalon-data-manager %s\n", kProgramVersion);
        return true;
    }
    return false;
}

Options ParseOptions(const QApplication& app) {
    OptionParser option;
    QCommandLineParser& parser = option.parser;
    const QCommandLineOption& portOption = option.portOption;
    const QCommandLineOption& demoOption = option.demoOption;
    parser.process(app);

    Options options;
    for (const QString& port : parser.values(portOption))
        options.Ports.push_back(port.toStdString());
    options.Demo = parser.isSet(demoOption);
    options.ArchiveGiven = parser.isSet(option.archiveOption);
    options.Archive = parser.value(option.archiveOption).trimmed().toStdString();
    return options;
}

}  // namespace

int main(int argc, char* argv[]) {
    KeepMemoryPoolsFew();
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
    if (AnswerHelpOrVersion(argc, argv)) return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    const Options options = ParseOptions(app);

    QtUi ui(kApplicationTitle);

    // The serial component: a real port, or in demo mode a virtual breathalyser
    // on the only candidate port.
    std::unique_ptr<QtComm> serial;
    std::unique_ptr<SimComm> demo;
    std::vector<std::string> ports = options.Ports;
    Comm* comm = nullptr;
    if (options.Demo) {
        demo = std::make_unique<SimComm>();
        AddDemoDevice(*demo);
        ports = {kDemoPortName};
        comm = demo.get();
    } else {
        serial = std::make_unique<QtComm>();
        comm = serial.get();
    }

    SharedState s(ui, *comm);
    // The system's language, for the first start (no choice in the settings yet).
    s.SystemLanguage = LanguageCodeOfLocale(QLocale::system().name().toStdString());
    comm->SetReceiveHandler(
        [&s](const uint8_t* buffer, size_t length) { Comm1ReceiveData(s, buffer, length); });
    QtPortLister portLister(ports);

    // Firmware: the demo has a store and a list of its own (its addresses are
    // files, so it asks the system nothing about the network), and checks for
    // no program update; the real program uses the installed places.
    const ProgramPaths paths = PlatformPaths();
    s.Firmware = options.Demo ? PrepareDemoFirmware(paths) : InstalledFirmwarePlaces(paths);
    QtWebAccess::Options webOptions;
    webOptions.AskSystemForConnection = !options.Demo;
    QtWebAccess web(webOptions);
    s.web = &web;
    std::unique_ptr<QtSelfUpdate> selfUpdate;
    if (!options.Demo) selfUpdate = std::make_unique<QtSelfUpdate>();

    // A run interrupted after the erase in an earlier start is completed when
    // its device is found in its update mode; the question says so.
    if (LastRunWasInterrupted(s, paths.DataFolder)) s.Boot.FlashIncomplete.store(true);
    auto Form1 = std::make_unique<TForm1>(s, portLister, paths, selfUpdate.get());
    // Qt's own texts (the standard buttons of boxes and dialogs) in the language
    // the main window has just loaded; English needs none.
    QTranslator qtTexts;
    if (s.LanguageCode != kEnglishLanguageCode &&
        qtTexts.load(QStringLiteral("qtbase_") + QString::fromStdString(s.LanguageCode),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    auto ViewForm = std::make_unique<TViewForm>(s);
    ui.Attach(Form1.get(), ViewForm.get());
    auto Form2 = std::make_unique<TForm2>(s, portLister);
    auto WatchForm = std::make_unique<TWatchForm>();
    Form1->SetSettingsWindow(Form2.get());
    TViewForm* results = ViewForm.get();
    Form1->SetResultsActions([results] { results->ShowResults(); },
                             [results] {
                                 results->ShowResults();
                                 results->Button1Click();
                             });
    ui.AttachSettings(Form2.get());

    // Every download goes into the local archive and then to the archive
    // server: the one of --archive, else the one of the settings.
    auto archiver = std::make_unique<TDownloadArchiver>(s.Texts, paths.DataFolder, &s.Keeping);
    archiver->SetServer(options.ArchiveGiven ? options.Archive
                                             : ArchiveServerSetting(s.SettingsFile));
    archiver->SetSite(ArchiveSiteSetting(s.SettingsFile));
    const int archiving = ArchiveEveryDownload(s, *archiver);
    Form1->AttachArchiver(archiver.get());
    Form2->CheckArchiveServer = [&s](const std::string& address) {
        return ArchiveServerAddressProblem(address, s.Texts);
    };
    TDownloadArchiver* sender = archiver.get();
    Form2->ArchiveServerChanged = [sender, &options](const std::string& address) {
        if (options.ArchiveGiven) return;  // the command line's server holds for this run
        sender->SetServer(address);
        sender->SendNow();
    };
    Form2->ArchiveSiteChanged = [sender](const std::string& site) { sender->SetSite(site); };
    // What earlier runs left unsent goes now.
    archiver->SendNow();

    int exitCode = 1;
    if (!Form1->TerminateRequested()) {
        // Where it always stood, unless the screen is too small for that
        // (a laptop at 150 %): then as far up and left as it must.
        PlaceOnScreen(Form1.get(), QPoint(200, 100));
        Form1->show();
        PlaceOnScreen(Form1.get(), Form1->pos());
        Form1->raise();
        Form1->activateWindow();
        exitCode = QApplication::exec();
    }

    // Orderly stop: no box may keep a worker waiting, then search and
    // dispatcher, then the serial I/O.
    ui.Shutdown();
    Form1->StopSearch();
    // No download can arrive any more: the archiving in hand is finished.
    s.Downloads.Remove(archiving);
    Form1->AttachArchiver(nullptr);
    archiver.reset();
    s.web = nullptr;
    if (serial) serial->Shutdown();
    if (demo) demo->StopComm();
    RemoveRunImageFolder(s);
    return exitCode;
}
