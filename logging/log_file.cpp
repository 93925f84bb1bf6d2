/*
 * Maps the LogFile and LogFileSystem interfaces onto POSIX calls and adds the path helpers used to
 * pick log file names. DiskFile wraps one open descriptor: it writes at explicit offsets, so a
 * retried write lands on the same bytes, and it syncs the data on flush. Disk only creates new
 * files and only moves to free names, so no existing file is emptied or replaced. FreeFileName
 * builds on exists and ChangeFileExt to find such a free name.
 */
#include "logging/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvos {

namespace {

std::string ErrnoText(int code) { return std::strerror(code); }

class DiskFile : public LogFile {
public:
    explicit DiskFile(int fd) : fd_(fd) {}
    ~DiskFile() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // pwrite may write fewer bytes than asked, so the loop continues at offset + done. EINTR is
    // retried. Any other failure returns the count written so far, with the errno text in error. A
    // zero-byte result also counts as a failure, so the loop cannot spin.
    std::size_t writeAt(std::uint64_t offset, std::string_view bytes, std::string& error) override
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                error = ErrnoText(errno);
                return done;
            }
            if (n == 0) {
                error = "nothing written";
                return done;
            }
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

    bool flush(std::string& error) override
    {
        // A medium that went away often takes writes into the cache and
        // refuses them only here.
        if (::fdatasync(fd_) == 0)
            return true;
        error = ErrnoText(errno);
        return false;
    }

    // fd_ is cleared before ::close, so neither a second close nor the destructor closes the
    // descriptor again, even when this close fails.
    bool close(std::string& error) override
    {
        if (fd_ < 0)
            return true;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) == 0)
            return true;
        error = ErrnoText(errno);
        return false;
    }

private:
    int fd_;
};

class Disk : public LogFileSystem {
public:
    // lstat does not follow links, so a dangling symbolic link still counts as existing and its
    // name is not reused.
    bool exists(const std::string& path) override
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    bool remove(const std::string& path, std::string& error) override
    {
        if (::unlink(path.c_str()) == 0)
            return true;
        error = ErrnoText(errno);
        return false;
    }

    std::unique_ptr<LogFile> create(const std::string& path, std::string& error) override
    {
        // O_EXCL makes the open fail with EEXIST on any existing name instead of truncating it.
        // The 0666 mode is narrowed by the process umask.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = ErrnoText(errno);
            return nullptr;
        }
        return std::make_unique<DiskFile>(fd);
    }

    bool rename(const std::string& from, const std::string& to, std::string& error) override
    {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        // Any other failure, such as EEXIST for a name taken meanwhile, is reported. Only a system
        // lacking the no-replace flag falls through to the link.
        if (errno != EINVAL && errno != ENOSYS) {
            error = ErrnoText(errno);
            return false;
        }
        // A file system without the no-replace move: a second link, which
        // also fails on an existing name, then the old name goes.
        if (::link(from.c_str(), to.c_str()) != 0) {
            error = ErrnoText(errno);
            return false;
        }
        ::unlink(from.c_str());
        return true;
    }

    bool writableFolder(const std::string& folder) override
    {
        // An empty folder means the current directory. Creating entries needs both write and
        // search permission.
        return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
    }
};

} // namespace

// A single function-local instance, built on the first call.
LogFileSystem& DiskFileSystem()
{
    static Disk disk;
    return disk;
}

// The dot counts only inside the last path component. "/a/b.log" with ".tmp" gives "/a/b.tmp". For
// "/a.d/b", the dot at 2 lies before nameStart 5, so the result is "/a.d/b.tmp".
std::string ChangeFileExt(const std::string& path, std::string_view extension)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    std::string out = path;
    if (dot != std::string::npos && dot >= nameStart)
        out.resize(dot);
    out += extension;
    return out;
}

std::string ExtractFilePath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The taken list excludes names that are not on disk yet, such as the log's own chosen name.
// Example: with "x/log.bin" existing, "x/log.txt" and ".bin" skip the first name and try
// "x/log-1.bin".
std::string FreeFileName(LogFileSystem& files, const std::string& path, std::string_view extension,
                         std::initializer_list<std::string_view> taken)
{
    const auto free = [&](const std::string& name) {
        for (std::string_view t : taken)
            if (name == t)
                return false;
        return !files.exists(name);
    };
    const std::string first = ChangeFileExt(path, extension);
    if (free(first))
        return first;
    const std::string stem = ChangeFileExt(path, "");
    // Tries "-1" through "-999"; when all of them are taken, the empty string comes back.
    for (int n = 1; n < 1000; ++n) {
        std::string name = stem + "-" + std::to_string(n);
        name += extension;
        if (free(name))
            return name;
    }
    return {};
}

} // namespace tarvos
