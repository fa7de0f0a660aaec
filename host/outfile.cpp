#include "host/outfile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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
    const int error = m_file.Open(path);
    if (error == EISDIR) throw HostError(kExitOutput, "cannot write " + path + ": it is a directory");
    if (error) throw HostError(kExitOutput, "cannot write " + path + ": " + std::strerror(error));
    m_slot = Track(m_file.TempPath());
}

PendingFile::~PendingFile() { Untrack(m_slot); }

void PendingFile::Commit()
{
    if (const int error = m_file.Commit())
        throw HostError(kExitOutput, "cannot write " + m_path + ": " + std::strerror(error));
    Untrack(m_slot);
    m_slot = -1;
}

}  // namespace kaleidos_host
