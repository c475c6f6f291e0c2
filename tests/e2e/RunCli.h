#pragma once
// Runs the headless front end as a separate program with its own data folder
// and hands back what it printed and how it ended.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

struct CliRun {
    int exitCode = -1;  // -1: crashed, or still running after two minutes (then killed)
    std::string out;
    std::string err;
};

// workingFolder: where it runs (files without a folder land there); the
// test's own when empty.
inline CliRun RunCli(const QStringList& arguments, const QString& dataFolder,
                     const QString& workingFolder = QString()) {
    QProcess cli;
    if (!workingFolder.isEmpty()) cli.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCALAPPDATA"), dataFolder);
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(BREV_BIN_DIR "/brevalon-cli"), arguments);
    CliRun run;
    if (!cli.waitForFinished(120000)) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = cli.readAllStandardOutput().toStdString();
    run.err = cli.readAllStandardError().toStdString();
    return run;
}
