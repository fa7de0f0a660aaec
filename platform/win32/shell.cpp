/*
 * Turns a ShellExecuteA call into a ShellRequest and passes it to the installed sink, or to
 * XdgOpen when none is set. XdgOpen blocks until the child process ends and maps its outcome to
 * the result codes in shell.h. The sink is one process-wide slot, so a replacement holds for later
 * calls from anywhere in the program.
 */
#include "platform/win32/shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/win32/files.h"

extern char** environ;

namespace {

ShellOpenSink& Sink()
{
    static ShellOpenSink sink;
    return sink;
}

bool IsUrl(const std::string& target)
{
    size_t colon = target.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = target[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

}  // namespace

ShellOpenSink SetShellOpenSink(ShellOpenSink sink) { return std::exchange(Sink(), std::move(sink)); }

uintptr_t XdgOpen(const ShellRequest& request)
{
    if (!request.verb.empty() && request.verb != "open") return SE_ERR_NOASSOC;
    if (request.file.empty()) return SE_ERR_FNF;
    std::string target = IsUrl(request.file) ? request.file : NativePath(request.file);
    // A path that starts with "-" would read as an option.
    if (!target.empty() && target[0] == '-') target = "./" + target;
    char program[] = "xdg-open";
    std::string arg = target;
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return SE_ERR_NOASSOC;
    int status = 0;
    // A signal can interrupt the wait, so EINTR retries; giving up there would lose the exit
    // status and leave the child unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return SE_ERR_NOASSOC;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? SE_ERR_SUCCESS : SE_ERR_NOASSOC;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show)
{
    ShellRequest request{verb ? verb : "", file ? file : "", parameters ? parameters : "", directory ? directory : "", show};
    uintptr_t result = Sink() ? Sink()(request) : XdgOpen(request);
    return reinterpret_cast<HINSTANCE>(result);
}
