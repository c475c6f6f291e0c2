#include "app/ui/DownloadArchiver.h"

#include <QTimer>
#include <memory>

#include "app/ui/ArchiveStatusTexts.h"
#include "archive/ArchiveHeldDownloads.h"
#include "archive/ArchiveHeldTexts.h"
#include "archive/ArchiveIntegrityTexts.h"
#include "archive/ArchiveKeeping.h"
#include "core/SharedState.h"
#include "platform/FreedMemory.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string RecordsText(const Download& d) {
    return std::to_string(d.Records.size());
}

}  // namespace

TDownloadArchiver::TDownloadArchiver(const TextTable& texts, std::filesystem::path dataFolder,
                                     DownloadKeeping* keeping, QObject* parent)
    : QObject(parent), texts_(texts), dataFolder_(std::move(dataFolder)), keeping_(keeping) {
    thread_.setObjectName(QStringLiteral("archive"));
    worker_ = new QObject;
    retry_ = new QTimer(worker_);
    retry_->setSingleShot(true);
    retry_->setInterval(kRetryMs);
    QObject::connect(retry_, &QTimer::timeout, worker_, [this] { StoreHeld(); });
    worker_->moveToThread(&thread_);
    thread_.start();
    // Downloads an earlier run could not archive go in first.
    Post([this] {
        const HeldDownloadsKept held = KeepHeldDownloads(dataFolder_, texts_);
        if (held.Kept == 0 && held.Left == 0) return;
        QString line;
        if (held.Kept > 0)
            line = Q(FillFormat(Text(texts_, kHeldDownloadsArchived), {std::to_string(held.Kept)}));
        if (held.Left > 0)
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) +
                    Q(FillFormat(
                        Text(texts_, kHeldDownloadsLeft),
                        {std::to_string(held.Left), HeldDownloadsFolder(dataFolder_).string()}));
        ToGui([this, line] {
            emit LogLine(line);
            emit Stored();
        });
    });
}

TDownloadArchiver::~TDownloadArchiver() {
    // Queued after every job posted so far: they all run first. What is still
    // held gets one more try before the thread ends.
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            retry_->stop();
            if (!held_.empty()) StoreHeld();
            retry_->stop();
            // What the archive still cannot take is kept in the data folder,
            // and archived when the program next uses the archive.
            for (const Held& held : held_) {
                std::string failure;
                HoldDownload(dataFolder_, held.Download, failure);
            }
            thread_.quit();
        },
        Qt::QueuedConnection);
    thread_.wait();
    delete worker_;
}

void TDownloadArchiver::SetServer(const std::string& address) {
    std::lock_guard lock(serverLock_);
    server_ = address;
}

void TDownloadArchiver::SetSite(const std::string& site) {
    std::lock_guard lock(serverLock_);
    site_ = site;
}

std::string TDownloadArchiver::Server() const {
    std::lock_guard lock(serverLock_);
    return server_;
}

void TDownloadArchiver::Post(std::function<void()> job) {
    queued_.fetch_add(1);
    QMetaObject::invokeMethod(
        worker_,
        [this, job = std::move(job)]() mutable {
            job();
            // What the job held (a whole download) is freed before the
            // memory goes back to the system.
            job = nullptr;
            ReturnFreedMemory();
            finished_.fetch_add(1);
        },
        Qt::QueuedConnection);
}

void TDownloadArchiver::ToGui(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void TDownloadArchiver::Report(const ArchiveDownload& download, bool kept,
                               const std::string& problem) {
    if (keeping_) keeping_->Report(download.Value->Number, {kept, problem});
}

void TDownloadArchiver::Keep(DownloadPtr download) {
    if (!download) return;
    // Queued and posted under one lock, so that the jobs take the downloads in
    // the order they were queued, whichever threads keep them.
    std::lock_guard handOver(pendingLock_);
    pending_.push_back(ArchiveDownload{std::move(download), CurrentOrigin()});
    Post([this] {
        {
            std::lock_guard taken(pendingLock_);
            held_.push_back(Held{std::move(pending_.front())});
            pending_.pop_front();
        }
        waiting_.store(static_cast<int>(held_.size()));
        // Behind one that waits for its next try, a download waits too (the
        // archive keeps the order in which they were made), and is said to be
        // held for the same reason.
        if (!retry_->isActive()) {
            StoreHeld();
            return;
        }
        Held& behind = held_.back();
        Report(behind.Download, false, heldBecause_);
        TellHeld(behind, heldBecause_);
    });
}

void TDownloadArchiver::StoreHeld() {
    while (!held_.empty()) {
        Held& next = held_.front();
        std::unique_ptr<Archive> archive;
        // A busy archive is waited for a few seconds; the first wait for a
        // download is said in the log, the retries after it wait silently.
        ArchiveOptions options;
        if (!next.Told)
            options.Waiting = [this](const std::string& name) {
                const QString line = Q(FillFormat(Text(texts_, kArchiveWaiting), {name}));
                ToGui([this, line] { emit LogLine(line); });
            };
        const ArchiveKeepResult kept = KeepDownload(dataFolder_, next.Download, &archive, options);
        if (!kept.Ok()) {
            heldBecause_ = ArchiveErrorText(texts_, kept.Stored.Error);
            // Every download held is told why: fleet mode waits for each.
            for (Held& held : held_) {
                Report(held.Download, false, heldBecause_);
                TellHeld(held, heldBecause_);
            }
            retry_->start();
            return;
        }
        const bool wasHeld = next.Told;
        const std::string archiveName = kept.ArchiveName;
        const QString line = Q(FillFormat(Text(texts_, wasHeld         ? kHeldDownloadArchived
                                                       : kept.Complete ? kWindowArchived
                                                                       : kWindowArchivedIncomplete),
                                          {archiveName, std::to_string(kept.Stored.NewRecords),
                                           std::to_string(kept.Stored.Duplicates)}));
        Report(next.Download, true, {});
        held_.pop_front();
        waiting_.store(static_cast<int>(held_.size()));
        ToGui([this, line] {
            emit LogLine(line);
            emit Stored();
        });
        const std::string server = Server();
        if (!server.empty() && archive) SendFrom(*archive, server);
    }
}

void TDownloadArchiver::TellHeld(Held& held, const std::string& problem) {
    if (held.Told) return;
    held.Told = true;
    const QString line =
        Q(problem + " " +
          FillFormat(Text(texts_, kDownloadHeldInMemory),
                     {RecordsText(*held.Download.Value), std::to_string(kRetryMs / 1000)}));
    ToGui([this, line] { emit LogLine(line); });
}

void TDownloadArchiver::SendNow() {
    const std::string server = Server();
    if (server.empty()) {
        unsent_ = -1;
        emit UnsentChanged(-1);
        return;
    }
    Post([this, server] {
        ArchiveError error;
        auto archive = Archive::Open(ArchiveFileIn(dataFolder_), error);
        if (!archive) {
            const QString line = Q(ArchiveErrorText(texts_, error));
            ToGui([this, line] { emit LogLine(line); });
            return;
        }
        SendFrom(*archive, server);
    });
}

void TDownloadArchiver::SendFrom(Archive& local, const std::string& server) {
    std::string site;
    {
        std::lock_guard lock(serverLock_);
        site = site_;
    }
    const ArchiveSendOutcome sent = SendToArchiveServer(local, server, texts_, site);
    // Nothing sent and nothing waiting (a server away with nothing to send
    // included): no line in the log.
    const bool nothingToSay = sent.Report.Downloads == 0 && sent.Unsent == 0;
    const QString line = Q(sent.Text);
    const int unsent = sent.Unsent;
    ToGui([this, line, unsent, nothingToSay] {
        if (!nothingToSay) emit LogLine(line);
        unsent_ = unsent;
        emit UnsentChanged(unsent);
    });
}

int ArchiveEveryDownload(SharedState& s, TDownloadArchiver& archiver) {
    s.Keeping.SetExpected(true);
    return s.Downloads.Add([&archiver](const DownloadPtr& download) { archiver.Keep(download); });
}
