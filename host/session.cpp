#include "host/session.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/errors.h"
#include "host/pipeline.h"
#include "platform/com/bstr.h"
#include "platform/win32/files.h"

namespace kaleidos_host {

FilterSession::FilterSession(const EffectInfo& effect) : m_effect(effect)
{
    m_filter = CreateFilterAs<IBaseFilter>(effect, IID_IBaseFilter);
    IQMMCommon* common = nullptr;
    if (SUCCEEDED(m_filter->QueryInterface(IID_IQMMCommon, reinterpret_cast<void**>(&common))) && common) {
        m_common = ComPtr<IQMMCommon>::Attach(common);
        LONG size = 0;
        if (SUCCEEDED(common->WriteToMemory(nullptr, &size)) && size > 0) {
            m_stored.resize(static_cast<size_t>(size));
            if (FAILED(common->WriteToMemory(m_stored.data(), &size))) m_stored.clear();
        }
    }
}

FilterSession::~FilterSession()
{
    // The filter writes its settings to the user's key when it goes; put the
    // loaded ones back first so a run leaves them as they were.
    if (m_common && !m_keep && !m_stored.empty()) m_common->LoadFromMemory(m_stored.data());
    m_props.reset();
    m_common.Reset();
    m_filter.Reset();
}

IQMMCommon* FilterSession::Common()
{
    if (!m_common) throw HostError(kExitModule, std::string("the ") + m_effect.title + " filter offers no IQMMCommon");
    return m_common.Get();
}

FilterProperties& FilterSession::Properties()
{
    if (!m_props) {
        ComPtr<IDispatch> dispatch;
        if (FAILED(m_filter->QueryInterface(m_effect.iid, dispatch.AsVoid())) || !dispatch)
            throw HostError(kExitModule, std::string("the ") + m_effect.title + " filter offers no automation interface");
        m_props = std::make_unique<FilterProperties>(dispatch.Get());
    }
    return *m_props;
}

void FilterSession::ResetToDefaults()
{
    // Loading resets every parameter to its default before the first key is
    // read, so importing an empty settings file leaves exactly the defaults.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kaleidos-defaults-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw HostError(kExitFailure, std::string("cannot create a temporary file: ") + std::strerror(errno));
    ::close(fd);
    BStr file = BStr::FromUtf8(name.data());
    Common()->ImportSettings(file.Get());
    ::unlink(name.data());
}

void FilterSession::ImportSettings(const std::string& file)
{
    // The module reads a backslash in a settings file's name as a directory
    // separator; the checks here look at the same file.
    const std::string native = NativePath(file);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw HostError(kExitInput, "cannot read " + file + ": " + std::strerror(errno));
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    // The module reads the file more than once: a pipe would be empty the second time.
    if (!regular) throw HostError(kExitInput, "cannot read " + file + ": not a regular file");
    BStr name = BStr::FromUtf8(file);
    const HRESULT hr = Common()->ImportSettings(name.Get());
    if (FAILED(hr)) throw HostError(kExitInput, "cannot import settings from " + file + ": " + ResultText(hr));
}

void FilterSession::ExportSettings(const std::string& file)
{
    // The module replaces the file in one step once everything is written, so
    // a failed export leaves the old file as it was. It would create missing
    // directories; the command writes only where the directory exists.
    const std::string native = NativePath(file);
    if (const int error = ParentDirectoryExists(native))
        throw HostError(kExitOutput, "cannot write " + file + ": " + std::strerror(error));
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw HostError(kExitOutput, "cannot write " + file + ": it is a directory");
    BStr name = BStr::FromUtf8(file);
    const HRESULT hr = Common()->ExportSettings(name.Get());
    if (FAILED(hr)) throw HostError(kExitOutput, "cannot write " + file + ": " + ResultText(hr));
}

void FilterSession::KeepSettings()
{
    m_keep = true;
    const HRESULT hr = Common()->CommitSettings();
    if (FAILED(hr)) throw HostError(kExitFailure, "cannot store the settings: " + ResultText(hr));
}

}  // namespace kaleidos_host
