#include "platform/win32/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

// Closes a descriptor when it goes out of scope, keeping errno as it was.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
        }
    }
    int Get() const { return m_fd; }
    // Closes now, reporting the failure a late write error shows up as.
    int Close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

int WriteAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        content.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

}  // namespace

std::string NativePath(std::string_view path)
{
    std::string native(path);
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

DWORD GetFileAttributesA(LPCSTR lpFileName)
{
    if (!lpFileName || !*lpFileName) return INVALID_FILE_ATTRIBUTES;
    const std::string path = NativePath(lpFileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return ::access(path.c_str(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    if (!lpPathName || !*lpPathName) return FALSE;
    return ::mkdir(NativePath(lpPathName).c_str(), 0777) == 0 ? TRUE : FALSE;
}

int ReadFileContents(const std::string& nativePath, std::string* content, size_t limit)
{
    Descriptor fd(::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return errno;
    content->clear();
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (static_cast<size_t>(n) > limit - content->size()) {
            content->clear();
            return EFBIG;
        }
        content->append(buffer, static_cast<size_t>(n));
    }
}

namespace {

constexpr std::string_view kPartial = ".partial-";
// Room for the prefix, the marker and the numbers within a 255-byte name.
constexpr size_t kMaxNameInTemp = 200;

// Where writing `path` really goes: a symbolic link is followed to the file it
// names (which need not exist yet), so the link itself stays.
int FollowLinks(const std::string& path, std::string* target)
{
    std::string at = path;
    for (int depth = 0;; ++depth) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (depth == 40) return ELOOP;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        link.resize(static_cast<size_t>(n));
        const size_t slash = at.rfind('/');
        at = link.front() == '/' || slash == std::string::npos ? link : at.substr(0, slash + 1) + link;
    }
    *target = at;
    return 0;
}

// "DIR/" and "NAME" of a path; the directory is "" for a bare name.
void SplitPath(const std::string& path, std::string* dir, std::string* name)
{
    const size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempPrefix(const std::string& name)
{
    return "." + name.substr(0, kMaxNameInTemp) + std::string(kPartial);
}

// Removes "<prefix>PID-N" files whose process has gone: a run killed before it
// could clean up. A live process, or a name of another shape, is left alone.
void RemoveStaleTemps(const std::string& dir, const std::string& prefix)
{
    struct Closer {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, Closer> d(::opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) return;
    while (const dirent* entry = ::readdir(d.get())) {
        const std::string_view entryName(entry->d_name);
        if (entryName.substr(0, prefix.size()) != prefix) continue;
        const std::string_view rest = entryName.substr(prefix.size());
        const size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string_view::npos || dash > 9) continue;
        if (rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) continue;
        const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(d.get()), entry->d_name, 0);
    }
}

// Flushes a directory entry change; where a file system cannot, nothing is lost
// that a later sync would not also write.
void SyncDirectory(const std::string& dir)
{
    Descriptor fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}

}  // namespace

FileReplacement::~FileReplacement()
{
    CloseFd();
    if (!m_done && !m_temp.empty()) ::unlink(m_temp.c_str());
}

int FileReplacement::Open(const std::string& nativePath)
{
    if (!m_temp.empty()) return EALREADY;
    if (int error = FollowLinks(nativePath, &m_target)) return error;
    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
    std::string dir, name;
    SplitPath(m_target, &dir, &name);
    if (name.empty()) return EISDIR;
    const std::string prefix = TempPrefix(name);
    RemoveStaleTemps(dir, prefix);

    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; m_fd < 0; ++attempt) {
        const std::string temp = dir + prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // Created as any new file is, to learn the mode the umask gives, then
        // kept private until it is complete.
        m_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            if (errno != EEXIST || attempt == 100) return errno;
            continue;
        }
        m_temp = temp;
    }
    if (::fstat(m_fd, &st) != 0 || ::fchmod(m_fd, 0600) != 0) return errno;
    m_mode = st.st_mode & 07777;
    return 0;
}

void FileReplacement::CloseFd()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

int FileReplacement::Write(std::string_view content)
{
    if (m_fd < 0) return EBADF;
    return WriteAll(m_fd, content);
}

int FileReplacement::Commit()
{
    if (m_temp.empty() || m_done) return EBADF;
    // A writer that closed the descriptor wrote by name; reopen it to flush.
    Descriptor fd(m_fd >= 0 ? m_fd : ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC));
    m_fd = -1;
    if (fd.Get() < 0) return errno;
    struct stat st {};
    const unsigned mode = ::stat(m_target.c_str(), &st) == 0 ? st.st_mode & 07777 : m_mode;
    if (::fchmod(fd.Get(), mode) != 0) return errno;
    if (::fsync(fd.Get()) != 0) return errno;
    if (int error = fd.Close()) return error;
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) return errno;
    m_done = true;
    std::string dir, name;
    SplitPath(m_target, &dir, &name);
    SyncDirectory(dir);
    return 0;
}

int ReplaceFileContents(const std::string& nativePath, std::string_view content)
{
    FileReplacement file;
    if (int error = file.Open(nativePath)) return error;
    if (int error = file.Write(content)) return error;
    return file.Commit();
}

int ParentDirectoryExists(const std::string& nativePath)
{
    const size_t slash = nativePath.rfind('/');
    if (slash == std::string::npos) return 0;
    struct stat st {};
    if (::stat(nativePath.substr(0, slash + 1).c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

HRESULT HResultFromErrno(int error)
{
    switch (error) {
    case 0: return S_OK;
    case ENOSPC:
    case EDQUOT: return HResultFromWin32(ERROR_DISK_FULL);
    case EFBIG: return HResultFromWin32(ERROR_FILE_TOO_LARGE);
    case ENOENT:
    case ENOTDIR: return HResultFromWin32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR: return E_ACCESSDENIED;
    case EROFS: return HResultFromWin32(ERROR_WRITE_PROTECT);
    case ENOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
    }
}
