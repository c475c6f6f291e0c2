#pragma once
// The window program's archiving: every download that reaches the results
// window is kept in the local archive of the per-user data folder (complete,
// or cut off with what arrived), and then what the archive server does not
// have yet is sent to it when one is named. The work runs in order on a thread
// of its own, so neither the results grid, nor saving a results file, nor the
// window ever waits for it; an archive that cannot be used gives one log line
// naming the file per download, and the program goes on without it.

#include <QObject>
#include <QThread>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/AlcoholInformation.h"
#include "core/ResultsGrid.h"
#include "core/TextTable.h"

class Archive;
struct ArchiveDownload;
class QtUi;
struct SharedState;

class TDownloadArchiver : public QObject {
    Q_OBJECT
  public:
    // Create on the GUI thread; texts must outlive it.
    TDownloadArchiver(const TextTable& texts, std::filesystem::path dataFolder,
                      QObject* parent = nullptr);
    // Finishes the work queued so far (a download is never dropped half-way),
    // then ends the thread.
    ~TDownloadArchiver() override;

    // The archive server address (a PostgreSQL URL or key=value string), ""
    // for none. Any thread; takes effect for the work queued after it.
    void SetServer(const std::string& address);
    std::string Server() const;

    // Keeps a download; any thread (the grid and lines are copied).
    void Keep(const ResultsGrid& grid, const TAlcoholInformation& device,
              const std::vector<std::string>& recordLines);
    // Sends what the server does not have yet (nothing without a server): at
    // the start, and on demand.
    void SendNow();

    // Downloads the server does not have, as last counted (GUI thread); -1 not
    // known or no server.
    int Unsent() const { return unsent_; }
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
    // On the worker thread: sends and reports.
    void SendFrom(Archive& local, const std::string& server);
    void ToGui(std::function<void()> fn);

    const TextTable& texts_;
    const std::filesystem::path dataFolder_;
    mutable std::mutex serverLock_;
    std::string server_;  // guarded by serverLock_
    // Downloads on their way to the archiving thread, in the order of their jobs.
    // Handed over under a lock of the program's own: Qt's event queue orders
    // the hand-over too, but with a lock that thread checkers cannot see, and
    // the store reads a download on a thread of its own as well.
    std::mutex pendingLock_;
    std::deque<std::shared_ptr<ArchiveDownload>> pending_;  // guarded by pendingLock_
    int unsent_ = -1;                                       // GUI thread
    std::atomic<int> queued_{0};
    std::atomic<int> finished_{0};
    QThread thread_;
    QObject* worker_ = nullptr;  // lives on thread_
};

// Every results grid of a download that the bridge hands to the results window
// goes to archiver with the device information and record lines of s. Call on
// the GUI thread before the search starts.
void ArchiveEveryDownload(QtUi& ui, SharedState& s, TDownloadArchiver& archiver);
