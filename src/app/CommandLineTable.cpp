#include "app/CommandLineTable.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

QString Dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

const CommandLineOption* OptionNamed(const CommandLineTable& table, const QString& name) {
    for (const CommandLineOption& option : table)
        if (option.Names.contains(name)) return &option;
    return nullptr;
}

// The option name of a word ("--port=x" -> "port"), empty when it is none.
QString NameOf(const QString& word) {
    if (!word.startsWith(QLatin1Char('-')) || word == QLatin1String("-") ||
        word == QLatin1String("--"))
        return {};
    const QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    return name.section(QLatin1Char('='), 0, 0);
}

// The words that were read as options: those before "--" (all of them when
// the parser stopped at the first other word, as far as that word).
QStringList OptionWords(const QStringList& words, const QStringList& positional,
                        bool firstWordEndsOptions) {
    QStringList read;
    qsizetype left = words.size();
    if (firstWordEndsOptions) left -= positional.size();
    for (qsizetype i = 0; i < left; ++i) {
        if (words[i] == QLatin1String("--")) break;
        read << words[i];
    }
    return read;
}

// The first problem of words the parser refused, in the table's own words.
std::string ProblemOf(const CommandLineTable& table, const QCommandLineParser& parser,
                      const QStringList& read, const char* unknownFormat) {
    const auto unknown = [&](const QString& word) {
        return QString::fromUtf8(unknownFormat).arg(word).toStdString();
    };
    for (qsizetype i = 0; i < read.size(); ++i) {
        const QString name = NameOf(read[i]);
        if (name.isEmpty()) continue;
        const CommandLineOption* option = OptionNamed(table, name);
        if (!option) return unknown(read[i]);
        const bool inWord = read[i].contains(QLatin1Char('='));
        if (option->ValueName.isEmpty() && inWord) return unknown(read[i]);
        if (!option->ValueName.isEmpty() && !inWord) {
            if (i + 1 == read.size()) return option->Missing;
            ++i;  // its value, whatever it looks like
        }
    }
    return parser.errorText().toStdString();
}

// The problem of an option whose value is missing because the next word is
// another option of the table ("-o --force"): the parser would take that word
// as the value and the user would get a file called "--force".
std::string ValueTakenByOption(const CommandLineTable& table, const QStringList& read) {
    for (qsizetype i = 0; i + 1 < read.size(); ++i) {
        const QString name = NameOf(read[i]);
        if (name.isEmpty()) continue;
        const CommandLineOption* option = OptionNamed(table, name);
        if (!option || option->ValueName.isEmpty() || read[i].contains(QLatin1Char('='))) continue;
        const QString next = NameOf(read[i + 1]);
        if (!next.isEmpty() && OptionNamed(table, next))
            return option->Missing.empty() ? Dashed(name).toStdString() + " needs a value"
                                           : option->Missing;
        ++i;  // its value
    }
    return {};
}

}  // namespace

std::string CommandLineWords::Last(const QString& key) const {
    const auto it = Given.find(key);
    return it == Given.end() || it->second.isEmpty() ? std::string()
                                                     : it->second.last().toStdString();
}

std::vector<std::string> CommandLineWords::All(const QString& key) const {
    std::vector<std::string> values;
    const auto it = Given.find(key);
    if (it != Given.end())
        for (const QString& value : it->second) values.push_back(value.toStdString());
    return values;
}

void CommandLineWords::Add(const CommandLineWords& more) {
    for (const auto& [key, values] : more.Given) Given[key] += values;
    Positional += more.Positional;
    if (Problem.empty()) Problem = more.Problem;
}

CommandLineWords ReadCommandLine(const CommandLineTable& table, const QStringList& words,
                                 bool firstWordEndsOptions, const char* unknownFormat) {
    QCommandLineParser parser;
    // -o and -h are the only one-letter options; "-xyz" is one unknown word,
    // not three one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(
        firstWordEndsOptions ? QCommandLineParser::ParseAsPositionalArguments
                             : QCommandLineParser::ParseAsOptions);
    for (const CommandLineOption& option : table)
        parser.addOption(QCommandLineOption(option.Names, QString(), option.ValueName));

    CommandLineWords result;
    // The parser skips the first word, the program's name.
    const bool parsed = parser.parse(QStringList{QStringLiteral("brevalon-cli")} + words);
    result.Positional = parser.positionalArguments();
    // What was found is kept even with a problem: --help among wrong words is
    // still answered.
    for (const CommandLineOption& option : table) {
        const QString& key = option.Names.last();
        if (!parser.isSet(key)) continue;
        result.Given[key] =
            option.ValueName.isEmpty() ? QStringList{QString()} : parser.values(key);
    }
    const QStringList read = OptionWords(words, result.Positional, firstWordEndsOptions);
    if (!parsed)
        result.Problem = ProblemOf(table, parser, read, unknownFormat);
    else
        result.Problem = ValueTakenByOption(table, read);
    return result;
}

std::string OptionHelpLines(const CommandLineTable& table, size_t column) {
    std::string lines;
    for (const CommandLineOption& option : table) {
        if (!option.Help) continue;
        QStringList names;
        for (const QString& name : option.Names) names << Dashed(name);
        std::string left = "  " + names.join(QStringLiteral(", ")).toStdString();
        if (!option.ValueName.isEmpty()) left += " " + option.ValueName.toStdString();
        const std::string help = option.Help;
        if (help.empty()) {
            lines += left + "\n";
            continue;
        }
        left += left.size() < column ? std::string(column - left.size(), ' ') : "  ";
        size_t start = 0;
        for (size_t end = help.find('\n'); start <= help.size(); end = help.find('\n', start)) {
            if (end == std::string::npos) end = help.size();
            lines += (start == 0 ? left : std::string(column, ' ')) +
                     help.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    return lines;
}

QStringList WordsOf(const std::vector<std::string>& words) {
    QStringList list;
    for (const std::string& word : words) list << QString::fromStdString(word);
    return list;
}
