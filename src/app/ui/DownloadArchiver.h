#pragma once
// The window program's archiving: every finished download is kept in the local
// archive of the per-user data folder (complete, or cut off with what arrived),
// and then what the archive server does not have yet is sent to it when one is
// named. The work runs in order on a thread of its own, so neither the results
// grid, nor saving a results file, nor the window ever waits for it.
//
// A download that cannot be archived (the archive is locked by another
// program, the disk is full, the archive is damaged) is not dropped: it stays
// in memory, the log says so once, and it is tried again every few seconds
// until the archive takes it. Each outcome is reported per download, so fleet
// mode tells the user to unplug a device only once its records are archived.

#include <QObject>
#include <QThread>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "archive/ArchiveStore.h"
#include "core/Download.h"
#include "core/DownloadKeeping.h"
#include "core/TextTable.h"

class Archive;
class QTimer;
struct SharedState;

class TDownloadArchiver : public QObject {
    Q_OBJECT
  public:
    // How long a download that could not be archived waits for its next try.
    static constexpr int kRetryMs = 5000;

    // Create on the GUI thread; texts must outlive it. Outcomes are reported to
    // keeping when given.
    TDownloadArchiver(const TextTable& texts, std::filesystem::path dataFolder,
                      DownloadKeeping* keeping = nullptr, QObject* parent = nullptr);
    // Finishes the work queued so far (a download is never dropped half-way),
    // tries once more what is still waiting and keeps in the data folder what
    // the archive still cannot take (archived at the next start), then ends
    // the thread.
    ~TDownloadArchiver() override;

    // The archive server address (a PostgreSQL URL or key=value string), ""
    // for none. Any thread; takes effect for the work queued after it.
    void SetServer(const std::string& address);
    // Where this PC stands, as the server names what it sends ("" its name).
    void SetSite(const std::string& site);
    std::string Server() const;

    // Keeps a finished download; any thread.
    void Keep(DownloadPtr download);
    // Sends what the server does not have yet (nothing without a server): at
    // the start, and on demand.
    void SendNow();

    // Downloads the server does not have, as last counted (GUI thread); -1 not
    // known or no server.
    int Unsent() const { return unsent_; }
    // Downloads held in memory because the archive could not take them yet
    // (any thread).
    int Waiting() const { return waiting_.load(); }
    // Work queued and finished so far (any thread), for waiting on it.
    int Queued() const { return queued_.load(); }
    int Finished() const { return finished_.load(); }

  signals:
    // A line for the main window's log.
    void LogLine(const QString& text);
    // The count of unsent downloads changed (-1: not known, or no server).
    void UnsentChanged(int unsent);
    // A download went into the local archive.
    void Stored();

  private:
    void Post(std::function<void()> job);
    // On the worker thread: archives the downloads held, oldest first, until
    // one fails; then the retry timer runs.
    void StoreHeld();
    // On the worker thread: sends and reports.
    void SendFrom(Archive& local, const std::string& server);
    void ToGui(std::function<void()> fn);
    void Report(const ArchiveDownload& download, bool kept, const std::string& problem);

    // A download not archived yet, and whether the user has been told so.
    struct Held {
        ArchiveDownload Download;
        bool Told = false;
    };
    // On the worker thread: the log says once that held is kept in memory, and why.
    void TellHeld(Held& held, const std::string& problem);

    const TextTable& texts_;
    const std::filesystem::path dataFolder_;
    DownloadKeeping* const keeping_;
    mutable std::mutex serverLock_;
    std::string server_;  // guarded by serverLock_
    std::string site_;    // guarded by serverLock_
    // Downloads on their way to the archiving thread, in the order of their jobs.
    // Handed over under a lock of the program's own: Qt's event queue orders
    // the hand-over too, but with a lock that thread checkers cannot see, and
    // the store reads a download on a thread of its own as well.
    std::mutex pendingLock_;
    std::deque<ArchiveDownload> pending_;  // guarded by pendingLock_
    std::deque<Held> held_;                // worker thread only
    std::string heldBecause_;              // worker thread only: why the archive refused
    std::atomic<int> waiting_{0};          // held_.size(), for any thread
    int unsent_ = -1;                      // GUI thread
    std::atomic<int> queued_{0};
    std::atomic<int> finished_{0};
    QThread thread_;
    QObject* worker_ = nullptr;  // lives on thread_
    QTimer* retry_ = nullptr;    // a child of worker_
};

// Every finished download of s goes to archiver, whose outcomes s's fleet mode
// waits for. Call on the GUI thread before the search starts; the returned
// number takes the archiver off the download sink again (before it is destroyed).
int ArchiveEveryDownload(SharedState& s, TDownloadArchiver& archiver);
