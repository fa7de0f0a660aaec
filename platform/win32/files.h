// File attributes, directory creation and the whole-file helpers the profile
// and XML functions share.
//
// The module writes Windows paths: every backslash in a path given to these
// functions is read as a directory separator, so "C:"-less paths such as
// "\tmp\a\b" name /tmp/a/b. Linux names containing a backslash are out of
// reach through them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/win32/base.h"

inline constexpr DWORD MAX_PATH = 260;

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

// INVALID_FILE_ATTRIBUTES when the path does not exist or cannot be examined;
// FILE_ATTRIBUTE_DIRECTORY for a directory; otherwise FILE_ATTRIBUTE_READONLY
// when this process may not write the file, else FILE_ATTRIBUTE_NORMAL.
DWORD GetFileAttributesA(LPCSTR lpFileName);

// Creates one directory; FALSE when it exists already or cannot be made. The
// security attributes are accepted and not used.
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);

// The path with its backslashes turned into slashes.
std::string NativePath(std::string_view path);

// The most a settings file may hold; larger files are refused, so a device or
// a runaway file is never read without end.
inline constexpr size_t kMaxSettingsFileBytes = 1 << 20;

// Reads a whole file of at most `limit` bytes; returns 0 or the errno of the
// failure (EFBIG for a larger file).
int ReadFileContents(const std::string& nativePath, std::string* content, size_t limit = kMaxSettingsFileBytes);

// A new version of a file, written under a temporary name beside it and moved
// onto it only when complete, so readers and a crash see the old file or the
// new one, never part of one, and a failed write leaves the old one as it was.
//
// The temporary file is ".NAME.partial-PID-N" in the target's directory; for
// a symbolic link, beside the file the link leads to, which is what gets
// replaced while the link stays. Opening first removes the temporary files of
// the same target that processes no longer running left behind. Commit
// flushes the file, gives it the target's permissions (a new file gets those
// the umask gives), renames it over the target and flushes the directory.
// Without Commit the temporary file is removed.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // 0 or the errno of the failure; EISDIR when the target is a directory.
    int Open(const std::string& nativePath);
    int Fd() const { return m_fd; }
    const std::string& TempPath() const { return m_temp; }
    // The file that Commit replaces: the target, or where its link leads.
    const std::string& TargetPath() const { return m_target; }
    // For writers that reopen the temporary file by its name.
    void CloseFd();
    // Appends to the temporary file; 0 or the errno of the failure.
    int Write(std::string_view content);
    // 0 or the errno of the failure, after which the target is as it was.
    int Commit();

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    unsigned m_mode = 0;  // what a new file gets, from the umask
    bool m_done = false;
};

// Replaces a file's contents in one step through a FileReplacement. Returns 0
// or the errno of the failure.
int ReplaceFileContents(const std::string& nativePath, std::string_view content);

// 0 when the directory that would hold `nativePath` exists (a bare name's is
// the working directory), else the errno of looking it up.
int ParentDirectoryExists(const std::string& nativePath);

// The HRESULT that stands for an errno of a file operation.
HRESULT HResultFromErrno(int error);
