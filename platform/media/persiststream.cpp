/*
 * Frames an object's data with a text version header: Save writes the header and then calls
 * WriteToStream, and Load parses it and then calls ReadFromStream. Load stops on the first unit
 * after the digits, so ReadFromStream starts right behind that terminator, whatever the number of
 * digits.
 */
#include "platform/media/persiststream.h"

#include <cstdio>

namespace {
// One UTF-16LE code unit; a stream that ends first is not in this format.
HRESULT ReadUnit(IStream* stream, char16_t* unit)
{
    unsigned char b[2] = {};
    ULONG got = 0;
    const HRESULT hr = stream->Read(b, 2, &got);
    if (FAILED(hr)) return hr;
    if (got != 2) return VFW_E_INVALID_FILE_FORMAT;
    *unit = static_cast<char16_t>(b[0] | b[1] << 8);
    return S_OK;
}

bool EndsVersion(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\0'; }
}  // namespace

HRESULT CPersistStream::Save(IStream* pStm, BOOL fClearDirty)
{
    if (!pStm) return E_POINTER;
    char digits[kHeaderChars + 1];
    // Eleven padded characters, a space and the terminating null fill the buffer exactly: 7 gives
    // "00000000007 " and -5 gives "-0000000005 ".
    std::snprintf(digits, sizeof digits, "%011d ", static_cast<int>(GetSoftwareVersion()));
    // The zero fill supplies the high byte of each unit, so the loop sets only the low ones.
    unsigned char header[kHeaderBytes] = {};
    // Any LONG fits the eleven characters, its sign included.
    for (ULONG i = 0; i < kHeaderChars; ++i) header[2 * i] = static_cast<unsigned char>(digits[i]);
    HRESULT hr = pStm->Write(header, kHeaderBytes, nullptr);
    if (FAILED(hr)) return hr;
    hr = WriteToStream(pStm);
    if (FAILED(hr)) return hr;
    m_dirty = !fClearDirty;
    return S_OK;
}

HRESULT CPersistStream::Load(IStream* pStm)
{
    if (!pStm) return E_POINTER;
    // Cleared first, so a header that fails to parse leaves version 0.
    m_fileVersion = 0;
    char16_t c = 0;
    HRESULT hr = ReadUnit(pStm, &c);
    if (FAILED(hr)) return hr;
    const bool negative = c == u'-';
    if (negative && FAILED(hr = ReadUnit(pStm, &c))) return hr;
    uint32_t version = 0;  // wraps like the 32-bit accumulator it stands for
    while (c >= u'0' && c <= u'9') {
        version = version * 10 + static_cast<uint32_t>(c - u'0');
        if (FAILED(hr = ReadUnit(pStm, &c))) return hr;
    }
    if (!EndsVersion(c)) return VFW_E_INVALID_FILE_FORMAT;
    // For "-0000000005 " the digits give 5, and 0 - 5 wraps to 0xFFFFFFFB, which is -5 as a LONG.
    m_fileVersion = static_cast<LONG>(negative ? 0u - version : version);
    return ReadFromStream(pStm);
}

HRESULT CPersistStream::GetSizeMax(ULARGE_INTEGER* pcbSize)
{
    if (!pcbSize) return E_POINTER;
    pcbSize->QuadPart = kHeaderBytes + SizeMax();
    return S_OK;
}
