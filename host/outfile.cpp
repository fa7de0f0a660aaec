#include "host/outfile.h"

#include <cerrno>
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
    if (temp.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i)
        if (!g_used[i]) {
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
}  // namespace

PendingFile::PendingFile(const std::string& path) : m_path(path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw HostError(kExitOutput, "cannot write " + path + ": it is a directory");
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = dir + "." + base + ".partial-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_fd = ::mkstemp(buffer.data());
    if (m_fd < 0) throw HostError(kExitOutput, "cannot write " + path + ": " + std::strerror(errno));
    m_temp = buffer.data();
    m_slot = Track(m_temp);
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, 0666 & ~mask);
}

PendingFile::~PendingFile()
{
    CloseFd();
    if (!m_committed) ::unlink(m_temp.c_str());
    Untrack(m_slot);
}

void PendingFile::CloseFd()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void PendingFile::Commit()
{
    CloseFd();
    if (::rename(m_temp.c_str(), m_path.c_str()) != 0)
        throw HostError(kExitOutput, "cannot write " + m_path + ": " + std::strerror(errno));
    m_committed = true;
    Untrack(m_slot);
    m_slot = -1;
}

}  // namespace kaleidos_host
