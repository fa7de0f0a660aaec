// Output files that never destroy what they should not: an output that is
// the input is refused, an existing file is replaced only when asked, and a
// new file is written under a temporary name in the directory of the file it
// replaces (the one a symbolic link points to) and moved onto it only when
// complete, so a failed or interrupted run never leaves a broken file and
// never replaces a good one.
#pragma once
#include <string>

#include "platform/win32/files.h"

namespace kaleidos_host {

// The file `path` names once every symbolic link on the way is followed; the
// path itself when it is no link. The result may not exist yet.
std::string ResolveLinks(const std::string& path);

// A usage error when `output` is the file `input` is (through links or hard
// links too). Names that do not exist or are standard streams pass.
void RefuseSameFile(const std::string& input, const std::string& output);

// A usage error when `path` is an existing file and `overwrite` is false.
void RefuseExisting(const std::string& path, bool overwrite);

class PendingFile {
public:
    // Checks the place and creates the temporary file; throws a usage error
    // for an existing file without `overwrite`, an output error when the
    // place cannot be written. A device or pipe is written in place.
    PendingFile(const std::string& path, bool overwrite);
    ~PendingFile();  // removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where to write: the temporary file, or the device itself.
    const std::string& WritePath() const { return m_inPlace ? m_target : m_file.TempPath(); }
    int Fd() const { return m_inPlace ? m_fd : m_file.Fd(); }
    void CloseFd();
    // Flushes the written file to the disk and moves it onto the target;
    // throws an output error.
    void Commit();

private:
    std::string m_path;    // as given, for messages
    std::string m_target;  // after links
    FileReplacement m_file;
    int m_fd = -1;    // of a device written in place
    int m_slot = -1;  // in the list an interrupting signal cleans up
    bool m_inPlace = false;
};

}  // namespace kaleidos_host
