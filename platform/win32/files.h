// File attributes, directory creation and the whole-file helpers the profile
// and XML functions share.
//
// The module writes Windows paths: every backslash in a path given to these
// functions is read as a directory separator, so "C:"-less paths such as
// "\tmp\a\b" name /tmp/a/b. Linux names containing a backslash are out of
// reach through them.
#pragma once
#include <string>
#include <string_view>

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

// Reads a whole file; returns 0 or the errno of the failure.
int ReadFileContents(const std::string& nativePath, std::string* content);

// Replaces a file's contents atomically: the text goes to a temporary file in
// the same directory, which is then renamed over the target, so readers and a
// crash see the old file or the new one, never part of one. An existing file
// keeps its permissions; through a symbolic link the link's target is replaced.
// Returns 0 or the errno of the failure.
int ReplaceFileContents(const std::string& nativePath, std::string_view content);
