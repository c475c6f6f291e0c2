#pragma once
// The web access on Qt Network. A download runs a local event loop on the
// calling thread until the transfer has ended, which the window program does
// on a thread of its own, so the windows keep answering meanwhile.
//
// Every download ends: one that stops sending for StallMs fails, and so does
// one still running at its deadline, DeadlineBaseMs plus the time its body
// needs at SlowestBytesPerSecond (the length the server announces, or MaxBytes
// when it announces none). CancelDownloads ends it at once from any thread.

#include <QtGlobal>
#include <atomic>
#include <memory>

#include "core/WebAccess.h"

class QObject;

class QtWebAccess : public WebAccess {
  public:
    struct Options {
        int StallMs = 30000;                       // a transfer with no data for this long fails
        qint64 MaxBytes = 16 * 1024 * 1024;        // a larger body is refused
        int DeadlineBaseMs = 60000;                // every download has this long, and
        qint64 SlowestBytesPerSecond = 16 * 1024;  // the time its size needs at this rate
        bool AskSystemForConnection = true;        // false: both connection queries say yes
        int MaxRedirects = 10;
    };

    QtWebAccess();
    explicit QtWebAccess(Options options);
    ~QtWebAccess() override;

    bool InternetConnected() override;
    bool NetworkPresent() override;
    bool DownloadUrlToFile(const std::string& url, const std::filesystem::path& target) override;
    DownloadEnd Download(const std::string& url, const std::filesystem::path& target) override;
    void CancelDownloads() override;

    // The time a download of expectedBytes has, in milliseconds.
    qint64 DeadlineMsFor(qint64 expectedBytes) const;

  private:
    Options options_;
    std::atomic<bool> cancelled_{false};
    // The system's reachability (a QNetworkInformation::Reachability), kept up
    // to date on the thread that made this object, so that a download on
    // another thread can ask; -1 where the system cannot tell.
    std::atomic<int> reachability_{-1};
    std::unique_ptr<QObject> watcher_;
};
