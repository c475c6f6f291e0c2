// The file system calls of WriteFileSafely on POSIX systems.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2 and RENAME_NOREPLACE (Linux)
#include <vector>

#include "core/FileSystemCalls.h"

namespace fs = std::filesystem;

namespace file_system {

namespace {

constexpr int kMaxLinks = 40;  // as many as the system follows in one name
constexpr unsigned kNameAttempts = 100;

// Wraps errno at the moment of the call, so it must run before any other system call that could
// overwrite errno; the generic category lets callers compare it with std::errc values.
std::error_code LastError() {
    return std::error_code(errno, std::generic_category());
}

// The File keeps the descriptor widened to std::intptr_t, and this narrows it back to the int that
// the POSIX calls take.
int Descriptor(const File& file) {
    return static_cast<int>(file.Handle());
}

// The text of a symbolic link.
std::error_code ReadLink(const fs::path& link, fs::path& text) {
    // readlink does not add a terminating zero and gives no sign of truncation, so a result that
    // fills the whole buffer is treated as possibly cut off: the buffer doubles (256, 512, 1024,
    // ...) and the link is read again.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) return LastError();
        if (static_cast<size_t>(length) < buffer.size()) {
            text = fs::path(std::string(buffer.data(), static_cast<size_t>(length)));
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

// Closes whatever this File held before it takes over the other's descriptor; the other is left
// empty so that its destructor does not close the descriptor a second time.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = kNone;
    }
    return *this;
}

File::~File() {
    Close();
}

// Any descriptor held before is closed first, so adopting a new one never leaves the old one open.
void File::Adopt(std::intptr_t handle) {
    Close();
    handle_ = handle;
}

std::error_code File::Close() {
    if (handle_ == kNone) return {};
    const int descriptor = static_cast<int>(handle_);
    // handle_ is cleared before close is called, so a second Close or the destructor finds nothing
    // to close whatever close reports.
    handle_ = kNone;
    // The descriptor is gone even when close reports an error, so it is never repeated.
    if (::close(descriptor) != 0 && errno != EINTR) return LastError();
    return {};
}

std::error_code FollowLinks(const fs::path& name, fs::path& final) {
    fs::path current = name;
    // links counts the links already followed: the name that still proves to be a link after 40 of
    // them gives ELOOP instead of being followed again.
    for (int links = 0;; ++links) {
        struct stat st {};
        // lstat looks at the name itself, so a link is seen as a link rather than as its target.
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) return LastError();
            final = current;  // nothing there yet: the name to create
            return {};
        }
        if (!S_ISLNK(st.st_mode)) {
            final = current;
            return {};
        }
        if (links == kMaxLinks) return std::error_code(ELOOP, std::generic_category());
        fs::path text;
        if (auto error = ReadLink(current, text)) return error;
        // A relative link text is relative to the folder that holds the link: "data.txt" reached
        // through "/a/b/link" becomes "/a/b/data.txt".
        current = text.is_absolute() ? text : current.parent_path() / text;
    }
}

std::error_code LookAtName(const fs::path& name, NameKind& kind) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) {
        if (errno != ENOENT) return LastError();
        kind = NameKind::Missing;
        return {};
    }
    kind = S_ISLNK(st.st_mode) ? NameKind::Link : NameKind::Other;
    return {};
}

std::error_code Inspect(const fs::path& final, Facts& facts) {
    facts = Facts();
    struct stat st {};
    // Unlike FollowLinks this uses stat, so the facts are those of the file the links end at.
    if (::stat(final.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return LastError();
    }
    if (S_ISDIR(st.st_mode)) {
        facts.kind = Kind::Folder;
        return {};
    }
    facts.kind = S_ISREG(st.st_mode) ? Kind::RegularFile : Kind::OtherFile;
    // Only the permission bits, set-user and set-group bits and sticky bit are kept; the file type
    // bits are masked off.
    facts.mode = st.st_mode & 07777;
    facts.owner = st.st_uid;
    facts.group = st.st_gid;
    facts.severalNames = st.st_nlink > 1;
    // Root may write anything, so a file without any write permission counts as
    // read-only by its mode alone.
    facts.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // AT_EACCESS checks with the effective user and group, the ones that the later open will use.
    if (::faccessat(AT_FDCWD, final.c_str(), W_OK, AT_EACCESS) != 0)
        facts.mayNotWrite = LastError();
    return {};
}

std::error_code CreateBeside(const fs::path& final, const Facts& facts, File& file,
                             fs::path& created, bool& ownerKept) {
    ownerKept = true;
    const bool replacing = facts.kind == Kind::RegularFile;
    // A new file gets the usual permissions (the process's umask applies); a
    // replacement starts private and is given the old file's below.
    const mode_t startMode = replacing ? S_IRUSR | S_IWUSR : 0666;
    for (unsigned attempt = 0;; ++attempt) {
        const fs::path name = TemporaryName(final, attempt);
        const int descriptor =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, startMode);
        if (descriptor >= 0) {
            file.Adopt(descriptor);
            created = name;
            break;
        }
        if (errno != EEXIST || attempt + 1 == kNameAttempts) return LastError();
    }
    // A new file, or one that takes the place of something that is not a regular file, keeps its
    // start permissions and the process's owner.
    if (!replacing) return {};

    const int descriptor = Descriptor(file);
    struct stat st {};
    if (::fstat(descriptor, &st) != 0) {
        const std::error_code error = LastError();
        // Assigning an empty File closes the descriptor before the half-made file is removed.
        file = File();
        Remove(created);
        return error;
    }
    // The owner first: changing it may clear the set-user and set-group bits.
    if (st.st_uid != facts.owner || st.st_gid != facts.group) {
        if (::fchown(descriptor, facts.owner, facts.group) != 0) ownerKept = false;
    }
    // A failed change of owner only clears ownerKept, but a failed change of mode is an error, and
    // the new file is closed and removed.
    if (::fchmod(descriptor, static_cast<mode_t>(facts.mode)) != 0) {
        const std::error_code error = LastError();
        file = File();
        Remove(created);
        return error;
    }
    return {};
}

bool RefusedByFolder(const std::error_code& error) {
    // Both errors are taken as the folder's refusal: open reports EACCES, and some file systems
    // report EPERM instead.
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

std::error_code OpenExisting(const fs::path& final, bool special, File& file) {
    if (!special) {
        // O_NOCTTY keeps a terminal that is opened here from becoming the process's controlling
        // terminal.
        const int descriptor = ::open(final.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0) return LastError();
        file.Adopt(descriptor);
        return {};
    }
    // A pipe without a reader would keep the open waiting for ever.
    const int descriptor = ::open(final.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return LastError();
    file.Adopt(descriptor);
    const int flags = ::fcntl(descriptor, F_GETFL);
    // O_NONBLOCK is cleared again once the open has succeeded, so the writes that follow wait as
    // usual instead of failing with EAGAIN.
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return LastError();
    return {};
}

std::error_code ReadAll(File& file, std::string& content) {
    content.clear();
    char buffer[65536];
    for (;;) {
        // The loop ends only when read returns 0 at the end of the file, and an interrupted read
        // is tried again; the content is gathered 64 KiB at a time.
        const ssize_t got = ::read(Descriptor(file), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (got == 0) return {};
        content.append(buffer, static_cast<size_t>(got));
    }
}

std::error_code Rewind(File& file) {
    if (::lseek(Descriptor(file), 0, SEEK_SET) < 0) return LastError();
    return {};
}

std::error_code WriteAll(File& file, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(Descriptor(file), data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        // write may take only part of the data, so the part it took is dropped and the rest is
        // written again.
        data.remove_prefix(static_cast<size_t>(put));
    }
    return {};
}

std::error_code SetSize(File& file, std::uint64_t size) {
    if (::ftruncate(Descriptor(file), static_cast<off_t>(size)) != 0) return LastError();
    return {};
}

std::error_code Reserve(File& file, std::uint64_t size) {
#if defined(__linux__)
    // posix_fallocate returns its error number rather than setting errno; EOPNOTSUPP and EINVAL
    // mean that the file system cannot reserve room, which is no error here.
    const int error = ::posix_fallocate(Descriptor(file), 0, static_cast<off_t>(size));
    if (error == 0 || error == EOPNOTSUPP || error == EINVAL) return {};
    return std::error_code(error, std::generic_category());
#else
    (void)file;
    (void)size;
    return {};
#endif
}

std::error_code Flush(File& file) {
    while (::fsync(Descriptor(file)) != 0) {
        if (errno != EINTR) return LastError();
    }
    return {};
}

std::error_code Replace(const fs::path& replacement, const fs::path& final) {
    // rename swaps the name over to the new file in one step, so a reader sees either the old file
    // or the new one.
    if (::rename(replacement.c_str(), final.c_str()) != 0) return LastError();
    return {};
}

std::error_code MoveToFreeName(const fs::path& replacement, const fs::path& final) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    // RENAME_NOREPLACE makes the rename fail with EEXIST when final is taken; the fallbacks below
    // are used only when the kernel or the file system does not support the flag.
    if (::renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return LastError();
#endif
    // A second name that cannot be made over an existing one, then the first
    // name removed: the file is never under final half-way.
    if (::link(replacement.c_str(), final.c_str()) == 0) {
        ::unlink(replacement.c_str());
        return {};
    }
    // EEXIST is not among these, so a taken name is returned as file_exists; the remaining errors
    // mean that the file system cannot make a second name.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
        return LastError();
    // A file system without hard links (FAT): the name is taken by an empty file
    // of this writer's own first, which only then is replaced.
    const int placeholder =
        ::open(final.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (placeholder < 0) return LastError();
    ::close(placeholder);
    // The rename replaces only the empty placeholder that was just created; if it fails the
    // placeholder is removed again so that the name is left free.
    if (::rename(replacement.c_str(), final.c_str()) != 0) {
        const std::error_code error = LastError();
        ::unlink(final.c_str());
        return error;
    }
    return {};
}

void Remove(const fs::path& name) {
    ::unlink(name.c_str());
}

void FlushFolder(const fs::path& folder) {
    // An empty folder stands for the current directory: for a final of "data.txt" the parent path
    // is empty, and "." is flushed.
    const int descriptor =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace file_system

#endif
