/*
 * Decides where output bytes go and keeps a failed run from touching the target. PendingFile's
 * constructor resolves links, then takes one of two paths: a device or pipe is opened and written
 * in place, while other targets get a temporary file that Commit moves over them. The accessors
 * and Commit follow that choice. Where a slot is free, the temporary path also goes into a static
 * table that the signal handler walks, and the slot is given back after the move or on
 * destruction.
 */
#include "host/outfile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/errors.h"

namespace kaleidos_host {

namespace {
// Temporary files still pending, for the signal handler to remove: an
// interrupted run leaves nothing behind either. Fixed slots, so the handler
// touches no allocator.
constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;
char g_pending[kSlots][kPathMax];
volatile sig_atomic_t g_used[kSlots];

// Calls only async-signal-safe functions. The signal is blocked while its handler runs, so the
// raise takes effect on return, and with the default action restored the parent sees a death by
// that signal.
void RemovePending(int signal)
{
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) ::unlink(g_pending[i]);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

int Track(const std::string& temp)
{
    static const bool installed = [] {
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            struct sigaction sa{};
            sa.sa_handler = &RemovePending;
            sigemptyset(&sa.sa_mask);
            // A signal its parent ignored stays ignored.
            struct sigaction old{};
            if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
            ::sigaction(s, &sa, nullptr);
        }
        return true;
    }();
    (void)installed;
    // The longest path that fits is 4095 bytes plus its terminator. A result of -1 only means that
    // the handler does not cover the file; writing goes on.
    if (temp.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i)
        if (!g_used[i]) {
            // Copied before the flag is set, because the handler may run between the two
            // statements and must not meet a half-copied path.
            std::memcpy(g_pending[i], temp.c_str(), temp.size() + 1);
            g_used[i] = 1;
            return i;
        }
    return -1;
}

void Untrack(int slot)
{
    if (slot >= 0) g_used[slot] = 0;
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // Keeps the slash so that a name can be appended: "/a/b.mp4" gives "/a/", and "b.mp4" gives ""
    // for the working directory.
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool IsStandardStream(const std::string& path) { return path.empty() || path == "-"; }

HostError Unwritable(const std::string& path, int error)
{
    return HostError(kExitOutput, "cannot write " + path + ": " + std::strerror(error));
}
}  // namespace

std::string ResolveLinks(const std::string& path)
{
    std::string current = path;
    // As many links as the kernel itself follows; a loop ends up refused by open.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st{};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = ::readlink(current.c_str(), target.data(), PATH_MAX);
        if (n <= 0) return current;
        const std::string link(target.data(), static_cast<size_t>(n));
        // A relative target counts from the link's own directory: /v/out.mp4 pointing to
        // ../d/x.mp4 becomes /v/../d/x.mp4.
        current = link[0] == '/' ? link : DirectoryOf(current) + link;
    }
    return current;
}

void RefuseSameFile(const std::string& input, const std::string& output)
{
    if (IsStandardStream(input) || IsStandardStream(output)) return;
    struct stat in{}, out{};
    if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return;
    if (!S_ISREG(out.st_mode)) return;  // /dev/null and the like
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        throw HostError(kExitUsage, "the output " + output + " is the input " + input +
                                        "; writing it would destroy the input");
}

void RefuseExisting(const std::string& path, bool overwrite)
{
    struct stat st{};
    if (overwrite || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    throw HostError(kExitUsage, path + " exists; give -y to replace it");
}

PendingFile::PendingFile(const std::string& path, bool overwrite) : m_path(path), m_target(ResolveLinks(path))
{
    struct stat st{};
    // Directories must go on to the replacement path, where EISDIR has its own message.
    if (::stat(m_target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        // A device or a named pipe takes the bytes as they come; there is
        // nothing to replace.
        m_fd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0) throw Unwritable(path, errno);
        m_inPlace = true;
        return;
    }
    RefuseExisting(m_target, overwrite);
    const int error = m_file.Open(path);
    if (error == EISDIR) throw HostError(kExitOutput, "cannot write " + path + ": it is a directory");
    if (error) throw Unwritable(path, error);
    m_slot = Track(m_file.TempPath());
}

PendingFile::~PendingFile()
{
    CloseFd();
    Untrack(m_slot);
}

void PendingFile::CloseFd()
{
    if (m_fd >= 0) ::close(m_fd);
    // Keeps a second call, such as the destructor's after Commit, from closing a descriptor number
    // that has been reused since.
    m_fd = -1;
    m_file.CloseFd();
}

void PendingFile::Commit()
{
    if (m_inPlace) {
        CloseFd();
        return;
    }
    if (const int error = m_file.Commit()) throw Unwritable(m_path, error);
    // Reached only after a successful move; if Commit throws, the slot stays taken until the
    // destructor. The -1 stops the destructor from freeing a slot that another file may hold by
    // then.
    Untrack(m_slot);
    m_slot = -1;
}

}  // namespace kaleidos_host
