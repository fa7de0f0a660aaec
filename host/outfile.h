// An output written under a temporary name in the same directory and moved
// onto its real name only when complete, so a failed run never leaves a
// broken file and never replaces a good one, even when interrupted.
#pragma once
#include <string>

#include "platform/win32/files.h"

namespace kaleidos_host {

class PendingFile {
public:
    // Creates the temporary file; throws an output error when the place cannot be written.
    explicit PendingFile(const std::string& path);
    ~PendingFile();  // removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& TempPath() const { return m_file.TempPath(); }
    int Fd() const { return m_file.Fd(); }
    void CloseFd() { m_file.CloseFd(); }
    // Flushes the file and moves it onto its name; throws an output error.
    void Commit();

private:
    std::string m_path;
    FileReplacement m_file;
    int m_slot = -1;  // in the list an interrupting signal cleans up
};

}  // namespace kaleidos_host
