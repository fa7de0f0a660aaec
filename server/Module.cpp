#include "server/Module.h"

#include <chrono>
#include <mutex>

#include "frame/Trace.h"
#include "platform/com/bstr.h"
#include "server/Templates.h"
#include "frame/ModuleHandle.h"
#include "resources/TypeLibrary.h"
#include "resources/strings.h"

namespace {

// The objects below are built in declaration order when the module loads and
// destroyed in reverse order when it unloads.

// The trace's settings, read once for the module's lifetime.
struct TraceState {
    DWORD options = kTraceOptions;
} g_traceState;

// Traces how long the module was loaded when it goes away.
class ElapsedTime {
public:
    ~ElapsedTime()
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
        TraceLog("\nKaleidos module: loaded for %lld ms", static_cast<long long>(ms.count()));
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
} g_elapsed;

class ParametersString {
public:
    ParametersString() : m_text(SysAllocString(u"PARAMETERS")) {}
    ParametersString(const ParametersString&) = delete;
    ParametersString& operator=(const ParametersString&) = delete;
    ~ParametersString() { SysFreeString(m_text); }
    const OLECHAR* Get() const { return m_text; }

private:
    BSTR m_text;
} g_parameters;

std::mutex g_pathMutex;
std::optional<std::string> g_pathOverride;

std::string OwnPath()
{
    char buffer[4096];
    const DWORD n = GetModuleFileNameA(ThisModule(), buffer, sizeof buffer);
    return n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// The entry work on attach and detach: templates' initialisation routines,
// and the module's type library made known under its path. The platform is
// shared with the host and outlives the module, so on detach the module takes
// back everything of its own that it handed the platform.
class ModuleEntry {
public:
    ModuleEntry()
    {
        InitTemplates(g_Templates.data(), g_cTemplates, TRUE);
        RegisterKaleidosTypeLib();
    }
    ~ModuleEntry()
    {
        InitTemplates(g_Templates.data(), g_cTemplates, FALSE);
        UnregisterKaleidosResources();
        UnregisterKaleidosTypeLib();
    }
} g_entry;

}  // namespace

const OLECHAR* ParametersName() { return g_parameters.Get(); }

bool ModuleUsable() { return g_parameters.Get() != nullptr; }

std::string ModulePath()
{
    {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        if (g_pathOverride) return *g_pathOverride;
    }
    return OwnPath();
}

void SetModulePathOverride(std::optional<std::string> path)
{
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_pathOverride = std::move(path);
}
