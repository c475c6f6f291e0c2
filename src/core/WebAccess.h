#pragma once
// The program's way onto the network: the connection-state queries and the
// download of one address into a file.

#include <filesystem>
#include <string>

// Why a download failed, as far as the caller can tell the user something
// more useful than "it failed".
enum class DownloadProblem {
    None,       // it arrived
    Failed,     // refused, unreachable, an error status, cut short, too large, not writable
    TooSlow,    // still running at its deadline (DownloadEnd::DeadlineSeconds), and stopped
    NotAFile,   // a file address that names no ordinary file (a folder, a pipe, a device)
    Cancelled,  // ended by CancelDownloads (the program is closing)
};

struct DownloadEnd {
    DownloadProblem Problem = DownloadProblem::Failed;
    int DeadlineSeconds = 0;  // the time the download had (TooSlow)
    bool Ok() const { return Problem == DownloadProblem::None; }
};

class WebAccess {
  public:
    virtual ~WebAccess() = default;

    // Whether the system reports a connection to the Internet, and whether a
    // network is present at all. Where the system cannot tell, both are true:
    // the download itself then fails cleanly.
    virtual bool InternetConnected() = 0;
    virtual bool NetworkPresent() = 0;

    // Downloads url (http, https or file, taken exactly as written) into the
    // file at target. True only when the whole body has arrived and has been
    // moved into place under target; a failed, cut or stalled transfer leaves
    // no file under that name (an older file of that name stays as it was).
    // Blocks its caller until the transfer has ended.
    virtual bool DownloadUrlToFile(const std::string& url, const std::filesystem::path& target) = 0;

    // The same download, telling why it failed.
    virtual DownloadEnd Download(const std::string& url, const std::filesystem::path& target) {
        DownloadEnd end;
        if (DownloadUrlToFile(url, target)) end.Problem = DownloadProblem::None;
        return end;
    }

    // Ends the download running now (on whatever thread) with Cancelled, and
    // makes every later one fail the same way at once. Any thread may call it;
    // it does not wait. For the end of the program.
    virtual void CancelDownloads() {}
};
