#include "platform/QtWebAccess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <system_error>

#include "platform/PlatformPaths.h"

namespace fs = std::filesystem;

namespace {

// How often a running download looks at its deadline and at a cancellation.
constexpr int kWatchMs = 50;

// Creates a new file for the body in folder, under a short name of its own (a
// fixed prefix and a random part), so that a target name as long as the file
// system allows still leaves room for it.
bool CreatePartial(const fs::path& folder, QFile& file, fs::path& path) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".brevdl-";
        for (int i = 0; i < 8; ++i)
            name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        path = folder / name;
        file.setFileName(FromPath(path));
        // A new file only: never one that is there already, nor a link planted there.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return true;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(path, ec))) return false;  // not a clash: give up
    }
    return false;
}

// The downloaded file gets the permissions a file the program writes gets:
// those of the file it replaces, or the usual ones of a new file (which
// QFile has given it); never those of the source it was copied from.
void TakePermissionsOf(const fs::path& target, QFile& partial) {
    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    if (ec || !fs::is_regular_file(old)) return;
    fs::permissions(ToPath(partial.fileName()), old.permissions() & fs::perms::mask,
                    fs::perm_options::replace, ec);
}

}  // namespace

QtWebAccess::QtWebAccess() : QtWebAccess(Options{}) {}

QtWebAccess::QtWebAccess(Options options) : options_(options) {
    if (!options_.AskSystemForConnection) return;
    // The system's information lives on this thread; its answers are kept
    // here for downloads on any thread.
    QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* info = QNetworkInformation::instance();
    if (info == nullptr) return;
    watcher_ = std::make_unique<QObject>();
    reachability_.store(static_cast<int>(info->reachability()));
    QObject::connect(
        info, &QNetworkInformation::reachabilityChanged, watcher_.get(),
        [this](QNetworkInformation::Reachability r) { reachability_.store(static_cast<int>(r)); });
}

QtWebAccess::~QtWebAccess() = default;

bool QtWebAccess::InternetConnected() {
    if (!options_.AskSystemForConnection) return true;
    const int r = reachability_.load();
    if (r < 0) return true;  // the system cannot tell; the download will
    return r != static_cast<int>(QNetworkInformation::Reachability::Disconnected) &&
           r != static_cast<int>(QNetworkInformation::Reachability::Local);
}

bool QtWebAccess::NetworkPresent() {
    if (!options_.AskSystemForConnection) return true;
    const int r = reachability_.load();
    if (r < 0) return true;
    return r != static_cast<int>(QNetworkInformation::Reachability::Disconnected);
}

void QtWebAccess::CancelDownloads() {
    cancelled_.store(true);
}

qint64 QtWebAccess::DeadlineMsFor(qint64 expectedBytes) const {
    const qint64 bytes = std::clamp<qint64>(expectedBytes, 0, options_.MaxBytes);
    const qint64 rate = std::max<qint64>(options_.SlowestBytesPerSecond, 1);
    return options_.DeadlineBaseMs + bytes * 1000 / rate;
}

bool QtWebAccess::DownloadUrlToFile(const std::string& url, const fs::path& target) {
    return Download(url, target).Ok();
}

DownloadEnd QtWebAccess::Download(const std::string& url, const fs::path& target) {
    DownloadEnd end;
    if (cancelled_.load()) {
        end.Problem = DownloadProblem::Cancelled;
        return end;
    }
    const QUrl address(QString::fromStdString(url), QUrl::TolerantMode);
    const QString scheme = address.scheme().toLower();
    const bool isFile = scheme == QLatin1String("file");
    if (!address.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") && !isFile)) {
        return end;
    }
    if (target.filename().empty()) return end;
    if (isFile) {
        // A pipe or a device would hold the reading for ever, and a folder has
        // nothing to copy: only an ordinary file (links followed) is read.
        std::error_code ec;
        const fs::file_status source = fs::status(ToPath(address.toLocalFile()), ec);
        if (!fs::exists(source)) return end;
        if (!fs::is_regular_file(source)) {
            end.Problem = DownloadProblem::NotAFile;
            return end;
        }
    }

    QFile partial;
    fs::path partialPath;
    if (!CreatePartial(target.parent_path(), partial, partialPath)) return end;

    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(options_.MaxRedirects);
    request.setTransferTimeout(options_.StallMs);
    QNetworkReply* reply = manager.get(request);

    bool failed = false;
    qint64 received = 0;
    qint64 deadlineMs = DeadlineMsFor(options_.MaxBytes);  // until a length is announced
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer stall;  // also watches the file scheme, which has no transfer timeout
    stall.setSingleShot(true);
    stall.setInterval(options_.StallMs);
    QTimer watch;
    watch.setInterval(kWatchMs);
    auto fail = [&](DownloadProblem problem) {
        if (failed) return;
        failed = true;
        end.Problem = problem;
        reply->abort();
    };
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] { fail(DownloadProblem::Failed); });
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (cancelled_.load()) {
            fail(DownloadProblem::Cancelled);
        } else if (elapsed.elapsed() >= deadlineMs) {
            end.DeadlineSeconds = static_cast<int>(std::max<qint64>((deadlineMs + 500) / 1000, 1));
            fail(DownloadProblem::TooSlow);
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid()) return;
        if (length.toLongLong() > options_.MaxBytes) {
            fail(DownloadProblem::Failed);
            return;
        }
        deadlineMs = DeadlineMsFor(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        stall.start();
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > options_.MaxBytes) {
            fail(DownloadProblem::Failed);
            return;
        }
        if (partial.write(chunk) != chunk.size()) fail(DownloadProblem::Failed);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start();
    watch.start();
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    stall.stop();
    watch.stop();

    if (!failed && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (received > options_.MaxBytes || partial.write(rest) != rest.size()) failed = true;
    }
    if (reply->error() != QNetworkReply::NoError) failed = true;
    if (!isFile) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.isValid() ? status.toInt() : 0;
        if (code < 200 || code > 299) failed = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() != received) failed = true;  // cut short
    }
    reply->deleteLater();
    if (!partial.flush()) failed = true;
    partial.close();
    if (partial.error() != QFileDevice::NoError) failed = true;

    std::error_code ec;
    if (!failed) {
        TakePermissionsOf(target, partial);
        fs::rename(partialPath, target, ec);
        if (!ec) {
            end.Problem = DownloadProblem::None;
            return end;
        }
    }
    if (end.Problem == DownloadProblem::None) end.Problem = DownloadProblem::Failed;
    fs::remove(partialPath, ec);
    return end;
}
