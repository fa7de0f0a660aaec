// What the fuzz targets share: a private registry, the seven effect filters
// as the module's class table makes them, and reading fuzz bytes in order.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/EffectFilter.h"
#include "frame/IQMMCommon.h"
#include "resources/TypeLibrary.h"
#include "tests/effects/effect_list.h"

// Takes bytes from the front of the input; past its end every read gives zeros.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t Word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(Byte()) << (8 * i);
        return w;
    }
    // A count below `limit`.
    size_t Below(size_t limit) { return limit == 0 ? 0 : Word() % limit; }
    std::vector<uint8_t> Bytes(size_t n)
    {
        std::vector<uint8_t> out(n, 0);
        const size_t take = std::min(n, Left());
        if (take) std::memcpy(out.data(), m_data + m_at, take);
        m_at += take;
        return out;
    }
    std::vector<uint8_t> Rest() { return Bytes(Left()); }
    size_t Left() const { return m_size - m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A registry and a scratch directory of this process's own, removed at exit,
// so fuzzing never touches the user's settings.
inline const std::string& FuzzScratch()
{
    struct Scratch {
        Scratch()
        {
            dir = (std::filesystem::temp_directory_path() / "kaleidos-fuzz-XXXXXX").string();
            if (!mkdtemp(dir.data())) abort();
            setenv("KALEIDOS_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
            RegisterKaleidosTypeLib();
        }
        ~Scratch()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
        std::string dir;
    };
    static const Scratch scratch;
    return scratch.dir;
}

// The effect filter of kEffects[index] (modulo their count), held by the
// caller's reference; null when it cannot be made.
inline CQEFXCommon* NewEffectFilter(size_t index)
{
    FuzzScratch();
    // The classes themselves: the fuzzing build leaves the pages and dialogs out.
    HRESULT hr = S_OK;
    CUnknown* made = kEffectClasses[index % kaleidos_desc::kEffectCount].create(nullptr, &hr);
    if (!made) return nullptr;
    made->NonDelegatingAddRef();
    if (FAILED(hr)) {
        made->NonDelegatingRelease();
        return nullptr;
    }
    return dynamic_cast<CQEFXCommon*>(made);
}

inline void ReleaseFilter(CQEFXCommon* filter)
{
    if (filter) static_cast<CUnknown*>(filter)->NonDelegatingRelease();
}

template <class I>
I* InterfaceOf(CQEFXCommon* filter, REFIID iid)
{
    void* p = nullptr;
    if (static_cast<CUnknown*>(filter)->NonDelegatingQueryInterface(iid, &p) != S_OK) return nullptr;
    static_cast<IUnknown*>(p)->Release();  // the caller's reference keeps it
    return static_cast<I*>(p);
}

// Writes `bytes` to the scratch file `name` and returns its path.
inline std::string ScratchFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = FuzzScratch() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}
