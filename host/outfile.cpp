#include "host/outfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/errors.h"

namespace kaleidos_host {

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
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, 0666 & ~mask);
}

PendingFile::~PendingFile()
{
    CloseFd();
    if (!m_committed) ::unlink(m_temp.c_str());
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
}

}  // namespace kaleidos_host
