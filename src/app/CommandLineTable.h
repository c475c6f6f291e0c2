#pragma once
// A command line read against a table of options with QCommandLineParser:
// "--opt value" and "--opt=value" alike, "--" ends the options, and the help
// lines of the options come from the same table.

#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

// One option. A one-letter name is written -o, a longer one --name (a single
// dash before a longer name is read as the long option too).
struct CommandLineOption {
    QStringList Names;           // without dashes; the last is its key
    QString ValueName;           // empty: a switch, which takes no value
    std::string Missing;         // the problem said when its value is missing
    const char* Help = nullptr;  // its help text ('\n' between lines); nullptr: not listed
};

using CommandLineTable = std::vector<CommandLineOption>;

// What was read: the options given (by their key, each value in order; a
// switch has one empty value per time it was given) and the other words.
struct CommandLineWords {
    std::string Problem;  // empty when the words fit the table
    std::map<QString, QStringList> Given;
    QStringList Positional;

    bool Has(const QString& key) const { return Given.count(key) != 0; }
    // The last value given, "" when none.
    std::string Last(const QString& key) const;
    std::vector<std::string> All(const QString& key) const;
    // Adds what another part of the same command line gave.
    void Add(const CommandLineWords& more);
};

// Reads words (without the program's name). firstWordEndsOptions: the first
// word that is not an option and all after it are handed back as they stand
// (a command word and its own words). unknownFormat names the problem of an
// option the table does not have, with %1 for the word as given.
CommandLineWords ReadCommandLine(const CommandLineTable& table, const QStringList& words,
                                 bool firstWordEndsOptions, const char* unknownFormat);

// The help lines of the listed options: the option and its value from the
// second column, its text from `column` (or two spaces after a longer option).
std::string OptionHelpLines(const CommandLineTable& table, size_t column);

// Words of a std::string list, for the readers of the command's own words.
QStringList WordsOf(const std::vector<std::string>& words);
