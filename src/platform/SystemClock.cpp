#include "platform/SystemClock.h"

#include <QDateTime>
#include <QLocale>

std::tm SystemClock::Now() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    std::tm tm{};
    tm.tm_year = date.year() - 1900;
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
    tm.tm_hour = time.hour();
    tm.tm_min = time.minute();
    tm.tm_sec = time.second();
    tm.tm_wday = date.dayOfWeek() % 7;  // Qt counts Monday as 1 and Sunday as 7
    tm.tm_yday = date.dayOfYear() - 1;
    tm.tm_isdst = now.isDaylightTime() ? 1 : 0;
    return tm;
}

std::string SystemClock::ShortDate(const std::tm& t) {
    const QDate date(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
}

std::string SystemClock::LongTime(const std::tm& t) {
    // Some systems put the time zone into their long time format; the time of day
    // with its seconds is what the line wants.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    const QTime time(t.tm_hour, t.tm_min, t.tm_sec);
    return QLocale::system().toString(time, format.trimmed()).toStdString();
}
