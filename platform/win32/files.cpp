#include "platform/win32/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

int ReadFileContents(const std::string& nativePath, std::string* content)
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
        content->append(buffer, static_cast<size_t>(n));
    }
}

int ReplaceFileContents(const std::string& nativePath, std::string_view content)
{
    std::string target = nativePath;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.c_str(), nullptr), &std::free);
        if (real) target = real.get();
    }
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = dir + "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
        // 0666 lets the umask decide, as for any newly created file.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100)) return errno;
    }
    Descriptor file(fd);
    int error = 0;
    if (::stat(target.c_str(), &st) == 0 && ::fchmod(file.Get(), st.st_mode & 07777) != 0) error = errno;
    if (!error) error = WriteAll(file.Get(), content);
    if (!error && ::fsync(file.Get()) != 0) error = errno;
    if (!error) error = file.Close();
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error) ::unlink(temp.c_str());
    return error;
}
