// The files the log writes, behind a small interface: the program writes to
// disk, tests to memory that can fail on demand (a full disk, a medium pulled
// out).
#pragma once

#include <cstdint>
#include <initializer_list>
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
    // Creates a new file open for writing. A file of that name is never
    // emptied: the creation fails instead.
    virtual std::unique_ptr<LogFile> create(const std::string& path, std::string& error) = 0;
    // Moves from to the name to, which must be free: a file of that name is
    // never replaced, the move fails instead.
    virtual bool rename(const std::string& from, const std::string& to, std::string& error) = 0;
    // Whether new files can be made in the folder (a path ending in "/").
    virtual bool writableFolder(const std::string& folder) = 0;
};

// The computer's file system.
LogFileSystem& DiskFileSystem();

// The path with the extension of its file name replaced by extension (which
// starts with "."), or extension appended when the name has none.
std::string ChangeFileExt(const std::string& path, std::string_view extension);

// The folder part of a path, ending in "/"; empty when the path has none.
std::string ExtractFilePath(const std::string& path);

// The file name part of a path.
std::string ExtractFileName(const std::string& path);

// The path with extension (which starts with "."), or, when that names an
// existing file or one of the names in taken, the first free of
// "<path without extension>-1<extension>", "-2"…; empty when none of the
// first thousand is free.
std::string FreeFileName(LogFileSystem& files, const std::string& path, std::string_view extension,
                         std::initializer_list<std::string_view> taken = {});

} // namespace tarvos
