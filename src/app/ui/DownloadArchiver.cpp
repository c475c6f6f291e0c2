#include "app/ui/DownloadArchiver.h"

#include <memory>

#include "app/ui/ArchiveStatusTexts.h"
#include "archive/ArchiveKeeping.h"
#include "core/SharedState.h"
#include "platform/FreedMemory.h"
#include "platform/gui/QtUi.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TDownloadArchiver::TDownloadArchiver(const TextTable& texts, std::filesystem::path dataFolder,
                                     QObject* parent)
    : QObject(parent), texts_(texts), dataFolder_(std::move(dataFolder)) {
    thread_.setObjectName(QStringLiteral("archive"));
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    thread_.start();
}

TDownloadArchiver::~TDownloadArchiver() {
    // Queued after every job posted so far: they all run first.
    QMetaObject::invokeMethod(
        worker_, [this] { thread_.quit(); }, Qt::QueuedConnection);
    thread_.wait();
    delete worker_;
}

void TDownloadArchiver::SetServer(const std::string& address) {
    std::lock_guard lock(serverLock_);
    server_ = address;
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

void TDownloadArchiver::Keep(const ResultsGrid& grid, const TAlcoholInformation& device,
                             const std::vector<std::string>& recordLines) {
    auto download = std::make_shared<ArchiveDownload>(
        ArchiveDownloadOf(grid, device, recordLines, CurrentOrigin()));
    const std::string server = Server();
    // Queued and posted under one lock, so that the jobs take the downloads in
    // the order they were queued, whichever threads keep them.
    std::lock_guard handOver(pendingLock_);
    pending_.push_back(std::move(download));
    Post([this, server] {
        std::shared_ptr<ArchiveDownload> download;
        {
            std::lock_guard taken(pendingLock_);
            download = std::move(pending_.front());
            pending_.pop_front();
        }
        std::unique_ptr<Archive> archive;
        const ArchiveKeepResult kept = KeepDownload(dataFolder_, *download, texts_, &archive);
        if (!kept.Ok()) {
            const QString line = Q(ArchiveErrorText(texts_, kept.Stored.Error) + " " +
                                   Text(texts_, kWindowNotArchived));
            ToGui([this, line] { emit LogLine(line); });
            return;
        }
        const QString line =
            Q(FillFormat(Text(texts_, kept.Complete ? kWindowArchived : kWindowArchivedIncomplete),
                         {kept.ArchiveName, std::to_string(kept.Stored.NewRecords),
                          std::to_string(kept.Stored.Duplicates)}));
        ToGui([this, line] {
            emit LogLine(line);
            emit Stored();
        });
        if (!server.empty() && archive) SendFrom(*archive, server);
    });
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
    const ArchiveSendOutcome sent = SendToArchiveServer(local, server, texts_);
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

void ArchiveEveryDownload(QtUi& ui, SharedState& s, TDownloadArchiver& archiver) {
    ui.SetDownloadObserver([&s, &archiver](const ResultsGrid& grid) {
        const TAlcoholInformation device = s.InfoSnapshot();
        std::vector<std::string> lines;
        {
            std::lock_guard lock(s.InfoLock);
            if (s.RecordLines) lines = *s.RecordLines;
        }
        archiver.Keep(grid, device, lines);
    });
}
