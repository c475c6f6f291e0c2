// The window program's --help and --version: answered on a machine without a
// display (a terminal over ssh, a package check), printed and ended with 0.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

namespace {

struct WindowProgramRun {
    int exitCode = -1;  // -1: crashed or still running after a minute
    std::string out;
};

WindowProgramRun RunWithoutDisplay(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(BREV_BIN_DIR "/brevalon-data-manager"), arguments);
    WindowProgramRun run;
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = program.readAllStandardOutput().toStdString();
    return run;
}

}  // namespace

TEST(WindowProgramOptions, HelpIsPrintedWithoutADisplay) {
    for (const QStringList& args :
         {QStringList{"--help"}, QStringList{"-h"}, QStringList{"--help-all"},
          QStringList{"-platform", "xcb", "--help"}}) {
        const WindowProgramRun run = RunWithoutDisplay(args);
        EXPECT_EQ(run.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_NE(run.out.find("Usage: brevalon-data-manager"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("--port <NAME>"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("--demo"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
    }
}

TEST(WindowProgramOptions, VersionIsPrintedWithoutADisplay) {
    // -reverse is a Qt option, not a bundle of -r -e -v ...
    for (const QStringList& args :
         {QStringList{"--version"}, QStringList{"-v"}, QStringList{"-reverse", "--version"}}) {
        const WindowProgramRun run = RunWithoutDisplay(args);
        EXPECT_EQ(run.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_EQ(run.out, "brevalon-data-manager 1.0.1.28\n") << args.join(' ').toStdString();
    }
}
