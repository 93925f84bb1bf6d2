// Log files in memory for tests, with a disk that fails on demand: writes
// refused after a number of bytes (a full disk), flushes refused (a medium
// pulled out), creation, deletion and renaming refused, folders that take
// no files, and writes held
// until released (a medium that hangs). The switches may be flipped from the
// test thread while the log writer thread writes.
#pragma once

#include "logging/log_file.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvos::testing {

class FakeLogFiles : public LogFileSystem {
public:
    // A write takes at most partialBytes bytes, then fails.
    std::atomic<bool> failWrites{false};
    std::atomic<std::size_t> partialBytes{0};
    std::atomic<bool> failFlush{false};
    // Refusals on the event thread.
    bool failCreate = false;
    bool failRemove = false;
    bool failRename = false;
    // Folders (ending in "/") where no file can be made.
    std::vector<std::string> readOnlyFolders;
    // What the writer did.
    std::atomic<int> writeCalls{0};
    std::atomic<int> flushCalls{0};
    std::atomic<int> failedWrites{0};
    // Writes the disk took whole.
    int goodWrites() const { return writeCalls - failedWrites; }

    // Writes wait until released.
    void holdWrites()
    {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void releaseWrites()
    {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    // A writer is waiting in a held write.
    bool writeWaiting() const
    {
        const std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

    // Puts a file there, as if it had been on the disk before.
    void put(const std::string& path, std::string bytes)
    {
        const std::lock_guard lock(mutex_);
        files_[path] = std::make_shared<std::string>(std::move(bytes));
    }
    std::string content(const std::string& path) const
    {
        const std::lock_guard lock(mutex_);
        const auto it = files_.find(path);
        return it == files_.end() ? std::string() : *it->second;
    }
    std::vector<std::string> names() const
    {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& [name, data] : files_)
            out.push_back(name);
        return out;
    }

    bool exists(const std::string& path) override
    {
        const std::lock_guard lock(mutex_);
        return files_.count(path) != 0;
    }
    bool remove(const std::string& path, std::string& error) override
    {
        const std::lock_guard lock(mutex_);
        if (failRemove || files_.erase(path) == 0) {
            error = "Permission denied";
            return false;
        }
        return true;
    }
    std::unique_ptr<LogFile> create(const std::string& path, std::string& error) override
    {
        const std::lock_guard lock(mutex_);
        if (failCreate) {
            error = "Read-only file system";
            return nullptr;
        }
        if (files_.count(path) != 0) {
            error = "File exists";
            return nullptr;
        }
        auto data = std::make_shared<std::string>();
        files_[path] = data;
        return std::make_unique<File>(*this, data);
    }
    bool writableFolder(const std::string& folder) override
    {
        return std::find(readOnlyFolders.begin(), readOnlyFolders.end(), folder) == readOnlyFolders.end();
    }
    bool rename(const std::string& from, const std::string& to, std::string& error) override
    {
        const std::lock_guard lock(mutex_);
        const auto it = files_.find(from);
        if (failRename || it == files_.end()) {
            error = "Permission denied";
            return false;
        }
        if (files_.count(to) != 0) {
            error = "File exists";
            return false;
        }
        auto data = it->second;
        files_.erase(it);
        files_[to] = std::move(data);
        return true;
    }

private:
    class File : public LogFile {
    public:
        File(FakeLogFiles& fs, std::shared_ptr<std::string> data) : fs_(fs), data_(std::move(data)) {}
        std::size_t writeAt(std::uint64_t offset, std::string_view bytes, std::string& error) override
        {
            std::unique_lock lock(fs_.mutex_);
            ++fs_.waiting_;
            fs_.released_.wait(lock, [this] { return !fs_.held_; });
            --fs_.waiting_;
            ++fs_.writeCalls;
            std::size_t n = bytes.size();
            if (fs_.failWrites) {
                n = std::min(n, fs_.partialBytes.load());
                error = "No space left on device";
                ++fs_.failedWrites;
            }
            if (data_->size() < offset + n)
                data_->resize(offset + n);
            data_->replace(offset, n, bytes.substr(0, n));
            return n;
        }
        bool flush(std::string& error) override
        {
            ++fs_.flushCalls;
            if (fs_.failFlush) {
                error = "Input/output error";
                return false;
            }
            return true;
        }
        bool close(std::string&) override { return true; }

    private:
        FakeLogFiles& fs_;
        std::shared_ptr<std::string> data_;
    };

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    int waiting_ = 0;
    std::map<std::string, std::shared_ptr<std::string>> files_;
};

} // namespace tarvos::testing
