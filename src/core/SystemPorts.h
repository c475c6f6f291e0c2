#pragma once
// Small ports to the operating system that the core reaches through.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

class PortLister {
  public:
    virtual ~PortLister() = default;
    // The serial ports of the machine, in the order the system lists them.
    virtual std::vector<std::string> GetComPortList() = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // Local wall-clock time.
    virtual std::tm Now() = 0;

    // The date in the system's short date format and the time in its long time
    // format. Without a locale of their own: day/month/year and hour:minute:second,
    // with leading zeros.
    virtual std::string ShortDate(const std::tm& t) {
        char text[64];
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1,
                      t.tm_year + 1900);
        return text;
    }
    virtual std::string LongTime(const std::tm& t) {
        char text[64];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
        return text;
    }
};

// The two folders the program keeps its files in.
struct ProgramPaths {
    std::filesystem::path ProgramFolder;  // holds settings/ with the installed data files
    std::filesystem::path DataFolder;     // per-user data folder (BrevRec)
};
