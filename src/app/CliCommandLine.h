#pragma once
// The command line of the headless front end: its options, where each may
// stand, and its usage text (whose option list comes from the same table).

#include <QStringList>
#include <string>
#include <vector>

#include "app/headless/FirmwareCommands.h"
#include "app/headless/HeadlessRun.h"

struct CliCommandLine {
    enum class Command { None, Download, Info, Update, Report, FirmwareFetch, Archive, CodeFile };
    std::string Problem;  // a usage problem: said before the usage, exit 2
    bool Help = false;
    bool Version = false;
    Command Action = Command::None;
    // Download, information and update; Output also the report's file name.
    HeadlessOptions Options;
    bool OutputGiven = false;
    std::vector<std::string> Ports;
    bool Demo = false;
    bool Force = false;
    bool Yes = false;
    bool AcceptRisk = false;
    bool NoArchive = false;
    int DownloadSeconds = 0;  // 0: the web access's own time
    std::string ArchiveServer;
    std::string ReportSource;        // report: the results file
    std::vector<std::string> Words;  // archive, codefile: the words after the command word
};

// Reads the words after the program's name.
CliCommandLine ReadCliCommandLine(const QStringList& words);

// The usage text (--help, and after a usage problem).
std::string CliUsage();

// "codefile make": the words after "make"; false with the problem when they
// do not make a request.
bool ReadCodeFileMake(const std::vector<std::string>& words, CodeFileMakeRequest& request,
                      std::string& problem);
// "codefile check": the one file of the words after "check"; false with the
// problem, empty when it is not one file.
bool ReadCodeFileCheck(const std::vector<std::string>& words, std::string& file,
                       std::string& problem);
