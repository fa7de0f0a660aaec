#include "persist/StreamStore.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/bstr.h"

namespace {
// Reads `bytes` whole into `out`. A stream that delivers fewer bytes still
// succeeds (the end of the stream is not an error of the format); `complete`
// tells whether everything arrived.
HRESULT ReadExactly(IStream* stream, void* out, ULONG bytes, bool* complete)
{
    ULONG got = 0;
    const HRESULT hr = bytes == 0 ? S_OK : stream->Read(out, bytes, &got);
    *complete = SUCCEEDED(hr) && got == bytes;
    return hr;
}

HRESULT ReadWord(IStream* stream, uint32_t* word, bool* complete)
{
    unsigned char b[4] = {};
    const HRESULT hr = ReadExactly(stream, b, 4, complete);
    *word = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
            static_cast<uint32_t>(b[3]) << 24;
    return hr;
}

HRESULT WriteWord(IStream* stream, uint32_t word)
{
    const unsigned char b[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
    return stream->Write(b, 4, nullptr);
}
}  // namespace

HRESULT CQWStreamPersistence::ReadValue(void* data, ULONG size, const char*, ValueKind kind, VARTYPE)
{
    if (!m_stream) return E_POINTER;
    if (!data) return E_POINTER;
    bool complete = false;
    if (kind != String) {
        // Read aside first: a value cut short by the end of the stream keeps
        // what it held.
        std::vector<unsigned char> bytes(size);
        const HRESULT hr = ReadExactly(m_stream, bytes.data(), size, &complete);
        if (complete && size != 0) std::memcpy(data, bytes.data(), size);
        return hr;
    }

    // Strings: `size` is the caller's buffer, terminator included; a record
    // that does not fit is refused rather than written past it.
    uint32_t lead = 0;
    HRESULT hr = ReadWord(m_stream, &lead, &complete);
    if (FAILED(hr) || !complete) return hr;
    std::string text;
    if (lead != kWideStringTag) {
        if (size == 0 || lead > size - 1) return E_FAIL;
        text.resize(lead);
        hr = ReadExactly(m_stream, text.data(), lead, &complete);
    } else {
        uint32_t units = 0;
        hr = ReadWord(m_stream, &units, &complete);
        if (FAILED(hr) || !complete) return hr;
        if (units >= kMaxStringUnits) return E_FAIL;
        // Every code unit becomes at least one byte of 8-bit text.
        if (size == 0 || units > size - 1) return E_FAIL;
        std::vector<unsigned char> raw(static_cast<size_t>(units) * 2);
        hr = ReadExactly(m_stream, raw.data(), static_cast<ULONG>(raw.size()), &complete);
        if (FAILED(hr) || !complete) return hr;
        std::u16string wide(units, u'\0');
        for (size_t i = 0; i < units; ++i)
            wide[i] = static_cast<char16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
        text = Utf16ToUtf8(wide);
        if (text.size() > size - 1) return E_FAIL;
    }
    if (FAILED(hr) || !complete) return hr;
    std::memcpy(data, text.c_str(), text.size() + 1);
    return hr;
}

HRESULT CQWStreamPersistence::WriteValue(const void* data, ULONG size, const char*, ValueKind kind, VARTYPE)
{
    if (!m_stream) return E_POINTER;
    if (!data) return E_POINTER;
    if (kind != String) return m_stream->Write(data, size, nullptr);

    const std::u16string wide = Utf8ToUtf16(static_cast<const char*>(data));
    if (wide.size() >= kMaxStringUnits) return E_FAIL;
    const auto units = static_cast<uint32_t>(wide.size());
    HRESULT hr = WriteWord(m_stream, kWideStringTag);
    if (FAILED(hr)) return hr;
    hr = WriteWord(m_stream, units);
    if (FAILED(hr)) return hr;
    std::vector<unsigned char> raw(static_cast<size_t>(units) * 2);
    for (size_t i = 0; i < units; ++i) {
        raw[2 * i] = static_cast<unsigned char>(wide[i]);
        raw[2 * i + 1] = static_cast<unsigned char>(wide[i] >> 8);
    }
    return units == 0 ? hr : m_stream->Write(raw.data(), static_cast<ULONG>(raw.size()), nullptr);
}
