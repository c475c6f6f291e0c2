#include "archive/ArchiveServerAddress.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// libpq settings an address may carry besides host, port, dbname and user.
constexpr std::array kKnownOptions{
    "sslmode",
    "sslrootcert",
    "sslcert",
    "sslkey",
    "sslcrl",
    "sslcrldir",
    "sslsni",
    "sslcompression",
    "ssl_min_protocol_version",
    "ssl_max_protocol_version",
    "requirepeer",
    "channel_binding",
    "connect_timeout",
    "application_name",
    "passfile",
    "target_session_attrs",
    "keepalives",
    "keepalives_idle",
    "keepalives_interval",
    "keepalives_count",
    "tcp_user_timeout",
    "gssencmode",
    "krbsrvname",
    "hostaddr",
    "options",
    "client_encoding",
};
// Secrets that are never kept in the settings.
constexpr std::array kSecretOptions{"password", "sslpassword"};

// The six accepted sslmode values; Take refuses any other, and the match is exact, so "Require"
// fails.
constexpr std::array kSslModes{"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};

// True when word equals one entry of the list, compared character by character, so "SSLMODE" does
// not match "sslmode".
template <size_t N>
bool OneOf(const std::array<const char*, N>& list, std::string_view word) {
    return std::any_of(list.begin(), list.end(), [&](const char* x) { return word == x; });
}

// The value 0 to 15 of one hex digit in either case, or -1 for anything else, which PercentDecoded
// treats as a broken escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoding of a URL part; false on a broken escape.
bool PercentDecoded(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // An escape needs two characters after '%': in "a%4", with i = 1, i + 2 = 3 is not below
        // the size 3, so the read fails.
        if (i + 2 >= in.size()) return false;
        const int high = HexDigit(in[i + 1]);
        const int low = HexDigit(in[i + 2]);
        if (high < 0 || low < 0) return false;
        // For example "%4a" gives 4 * 16 + 10 = 74.
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's ++i then moves past the escape.
        i += 2;
    }
    return true;
}

bool ParsePort(const std::string& text, int& port) {
    // Five digits at most keep atoi inside int range; signs and blanks fail the digit test, "070"
    // reads as 70, and "99999" passes here but fails the range test below.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    port = std::atoi(text.c_str());
    return port >= 1 && port <= 65535;
}

// A read holding only the problem and its detail, with a default address.
ArchiveServerAddressRead Problem(AddressProblem problem, std::string detail) {
    ArchiveServerAddressRead read;
    read.Problem = problem;
    read.Detail = std::move(detail);
    return read;
}

// One setting of either form into the address; a problem when it cannot be.
ArchiveServerAddressRead Take(ArchiveServerAddressRead read, const std::string& key,
                              const std::string& value) {
    // Checked before every other key, so a password under either name is refused in both forms,
    // even when empty.
    if (OneOf(kSecretOptions, key)) return Problem(AddressProblem::HasPassword, key);
    ArchiveServerAddress& a = read.Address;
    if (key == "host") {
        a.Host = value;
    } else if (key == "port") {
        if (!ParsePort(value, a.Port))
            return Problem(AddressProblem::Unreadable,
                           "the port \"" + value + "\" is not a number from 1 to 65535");
    } else if (key == "dbname") {
        a.Database = value;
    } else if (key == "user") {
        a.User = value;
    } else if (OneOf(kKnownOptions, key)) {
        if (key == "sslmode" && !OneOf(kSslModes, value))
            return Problem(AddressProblem::Unreadable,
                           "sslmode \"" + value +
                               "\" is none of disable, allow, prefer, require, verify-ca, "
                               "verify-full");
        // QPSQL turns every ";" of the options into a blank.
        if (value.find(';') != std::string::npos)
            return Problem(AddressProblem::Unreadable,
                           "the value of " + key + " holds a \";\", which cannot be passed on");
        a.Options.emplace_back(key, value);
    } else {
        // Any other key, a misspelled one included, stops the read instead of being skipped.
        return Problem(AddressProblem::Unreadable, "unknown setting \"" + key + "\"");
    }
    return read;
}

ArchiveServerAddressRead ReadUrl(std::string_view text, size_t schemeLength) {
    ArchiveServerAddressRead read;
    std::string_view rest = text.substr(schemeLength);
    const size_t queryAt = rest.find('?');
    std::string_view query =
        queryAt == std::string_view::npos ? std::string_view{} : rest.substr(queryAt + 1);
    rest = rest.substr(0, queryAt);
    const size_t pathAt = rest.find('/');
    std::string_view path =
        pathAt == std::string_view::npos ? std::string_view{} : rest.substr(pathAt + 1);
    std::string_view authority = rest.substr(0, pathAt);

    // The last '@' ends the user part, so an unescaped '@' inside the user name still reads.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const size_t colon = userInfo.find(':');
        // Anything after a ':' counts as a password; a ':' at the end, as in "u:@h", reads as user
        // "u".
        if (colon != std::string_view::npos && colon + 1 < userInfo.size())
            return Problem(AddressProblem::HasPassword, "password");
        std::string user;
        if (!PercentDecoded(userInfo.substr(0, colon), user))
            return Problem(AddressProblem::Unreadable, "a broken %-escape in the user name");
        read.Address.User = user;
    }
    std::string host, port;
    // A bracketed host is taken as written, without %-decoding; after "]" only ":" and a port may
    // follow.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return Problem(AddressProblem::Unreadable, "an IPv6 address without its \"]\"");
        host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return Problem(AddressProblem::Unreadable, "text after the IPv6 address");
            port = std::string(after.substr(1));
        }
    } else {
        // The last ':' splits off the port; without any ':', substr(0, npos) keeps the whole
        // authority as host, and an empty authority leaves the host empty.
        const size_t colon = authority.rfind(':');
        std::string hostPart(authority.substr(0, colon));
        if (!PercentDecoded(hostPart, host))
            return Problem(AddressProblem::Unreadable, "a broken %-escape in the host");
        if (colon != std::string_view::npos) port = std::string(authority.substr(colon + 1));
    }
    read.Address.Host = host;
    // An empty port, as in "h:", leaves Port at its default.
    if (!port.empty() && !ParsePort(port, read.Address.Port))
        return Problem(AddressProblem::Unreadable,
                       "the port \"" + port + "\" is not a number from 1 to 65535");
    if (!path.empty() && !PercentDecoded(path, read.Address.Database))
        return Problem(AddressProblem::Unreadable, "a broken %-escape in the database name");

    // Pairs are split at '&' before decoding, so "%26" in a value yields '&' without splitting;
    // empty pairs from "&&" or a trailing '&' are skipped.
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            return Problem(AddressProblem::Unreadable,
                           "the setting \"" + std::string(pair) + "\" has no \"=\"");
        std::string key, value;
        if (!PercentDecoded(pair.substr(0, eq), key) || !PercentDecoded(pair.substr(eq + 1), value))
            return Problem(AddressProblem::Unreadable, "a broken %-escape in the settings");
        // Take receives and returns the whole read, so each setting adds to the ones before it and
        // the first problem ends the loop.
        read = Take(std::move(read), key, value);
        if (read.Problem != AddressProblem::None) return read;
    }
    return read;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// libpq's key=value form: blanks around "=", values unquoted (up to a blank) or
// in single quotes; a backslash takes the next character as it is.
ArchiveServerAddressRead ReadKeyValues(std::string_view text) {
    ArchiveServerAddressRead read;
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i])) ++i;
    };
    for (;;) {
        skipBlanks();
        if (i >= text.size()) break;
        std::string key;
        while (i < text.size() && !IsBlank(text[i]) && text[i] != '=') key += text[i++];
        skipBlanks();
        if (i >= text.size() || text[i] != '=')
            return Problem(AddressProblem::Unreadable, "\"" + key + "\" has no \"=\"");
        ++i;
        skipBlanks();
        std::string value;
        // Inside quotes blanks are kept and a backslash keeps the next character, so 'a\'b' reads
        // as a'b.
        if (i < text.size() && text[i] == '\'') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == '\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed)
                return Problem(AddressProblem::Unreadable,
                               "the value of " + key + " has no closing quote");
        } else {
            while (i < text.size() && !IsBlank(text[i])) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value += text[i++];
            }
        }
        // Both forms pass through Take, as in ReadUrl.
        read = Take(std::move(read), key, value);
        if (read.Problem != AddressProblem::None) return read;
    }
    return read;
}

// Values that ConnectOptions must quote: empty ones, or those holding a blank, quote, backslash or
// '='.
bool NeedsQuotes(const std::string& value) {
    return value.empty() || std::any_of(value.begin(), value.end(), [](char c) {
               return IsBlank(c) || c == '\'' || c == '\\' || c == '=';
           });
}

}  // namespace

ArchiveServerAddressRead ReadArchiveServerAddress(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    if (text.empty()) return Problem(AddressProblem::Unreadable, "the address is empty");
    ArchiveServerAddressRead read;
    // The prefix decides the form; any other text with an '=' anywhere is read as settings, so
    // "host=h" reads but a bare "h" does not.
    if (text.starts_with("postgresql://"))
        read = ReadUrl(text, 13);
    else if (text.starts_with("postgres://"))
        read = ReadUrl(text, 11);
    else if (text.find('=') != std::string_view::npos)
        read = ReadKeyValues(text);
    else
        return Problem(AddressProblem::Unreadable,
                       "it is neither a postgresql:// address nor key=value settings");
    if (read.Problem != AddressProblem::None) return read;
    auto& options = read.Address.Options;
    // A connect_timeout given by the user is kept; otherwise 10 is appended, so every read without
    // a problem carries one.
    if (std::none_of(options.begin(), options.end(),
                     [](const auto& o) { return o.first == "connect_timeout"; }))
        options.emplace_back("connect_timeout", "10");
    return read;
}

// Joins the options as key=value with ';' between: sslmode "require" and application_name "my app"
// give sslmode=require;application_name='my app'. Inside quotes each quote and backslash gets a
// backslash before it, the escaping ReadKeyValues undoes.
std::string ArchiveServerAddress::ConnectOptions() const {
    std::string out;
    for (const auto& [key, value] : Options) {
        if (!out.empty()) out += ';';
        out += key + '=';
        if (!NeedsQuotes(value)) {
            out += value;
            continue;
        }
        out += '\'';
        for (char c : value) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
        }
        out += '\'';
    }
    return out;
}

// Shown as host:port/database: an empty host shows as localhost, a host with ':' is bracketed,
// Port -1 shows 5432, and an empty database shows the user. Host "::1", Port -1 and database "db"
// give "[::1]:5432/db".
std::string ArchiveServerAddress::Shown() const {
    std::string host = Host.empty() ? "localhost" : Host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return host + ":" + std::to_string(Port == -1 ? 5432 : Port) + "/" +
           (Database.empty() ? User : Database);
}

// The first sslmode option given, else "prefer".
std::string ArchiveServerAddress::SslMode() const {
    for (const auto& [key, value] : Options)
        if (key == "sslmode") return value;
    return "prefer";
}

// The first sslrootcert option given, else a fixed path for the platform, returned as text with
// %APPDATA% or ~ not expanded.
std::string ArchiveServerAddress::RootCertificate() const {
    for (const auto& [key, value] : Options)
        if (key == "sslrootcert") return value;
#ifdef _WIN32
    return "%APPDATA%\\postgresql\\root.crt";
#else
    return "~/.postgresql/root.crt";
#endif
}

// PGPASSFILE when set and not empty; on Windows otherwise the file under APPDATA, or the
// unexpanded text when APPDATA is unset or empty.
std::string PasswordFilePlace() {
    if (const char* file = std::getenv("PGPASSFILE"); file && *file) return file;
#ifdef _WIN32
    if (const char* appData = std::getenv("APPDATA"); appData && *appData)
        return std::string(appData) + "\\postgresql\\pgpass.conf";
    return "%APPDATA%\\postgresql\\pgpass.conf";
#else
    return "~/.pgpass";
#endif
}
