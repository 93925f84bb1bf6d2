// The files the log writes, behind a small interface: the program writes to
// disk, tests to memory that can fail on demand (a full disk, a medium pulled
// out).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarvos {

// A file open for writing. After creation it is used by one thread at a time
// (the log writer thread).
class LogFile {
public:
    virtual ~LogFile() = default;
    // Writes bytes at offset and returns how many were written; fewer than
    // bytes.size() means the write failed, with the reason in error.
    virtual std::size_t writeAt(std::uint64_t offset, std::string_view bytes, std::string& error) = 0;
    // Pushes what was written to the medium; false (with the reason) when the
    // medium did not take it.
    virtual bool flush(std::string& error) = 0;
    virtual bool close(std::string& error) = 0;
};

class LogFileSystem {
public:
    virtual ~LogFileSystem() = default;
    virtual bool exists(const std::string& path) = 0;
    virtual bool remove(const std::string& path, std::string& error) = 0;
    // Creates the file, or empties an existing one, open for writing.
    virtual std::unique_ptr<LogFile> create(const std::string& path, std::string& error) = 0;
    // Moves from onto to, replacing a file of that name.
    virtual bool rename(const std::string& from, const std::string& to, std::string& error) = 0;
};

// The computer's file system.
LogFileSystem& DiskFileSystem();

// The path with the extension of its file name replaced by extension (which
// starts with "."), or extension appended when the name has none.
std::string ChangeFileExt(const std::string& path, std::string_view extension);

// The folder part of a path, ending in "/"; empty when the path has none.
std::string ExtractFilePath(const std::string& path);

} // namespace tarvos
