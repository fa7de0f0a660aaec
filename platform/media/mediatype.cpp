/*
 * Manages the ownership inside AM_MEDIA_TYPE: the format block on the C heap and a counted
 * reference in pUnk. CMediaType builds on the free functions, with Set freeing the old contents
 * and then calling CopyMediaType. Blocks made here come from malloc or calloc and are released
 * with free, so they can pass between the class and the free functions.
 */
#include "platform/media/mediatype.h"

#include <cstdlib>
#include <new>

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID* majortypeIn)
{
    InitMediaType();
    if (majortypeIn) majortype = *majortypeIn;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other)
{
    // Must run before Set, which starts by freeing pbFormat and releasing pUnk and would otherwise
    // act on indeterminate pointers.
    InitMediaType();
    Set(other);
}

CMediaType::CMediaType(const CMediaType& other) : AM_MEDIA_TYPE()
{
    InitMediaType();
    Set(other);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other)
{
    Set(other);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other)
{
    Set(other);
    return *this;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

// Overwrites the pointers without freeing them, so call it only when the type owns nothing.
void CMediaType::InitMediaType()
{
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
    pUnk = nullptr;
    cbFormat = 0;
    pbFormat = nullptr;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& other)
{
    // Without this test, assigning a type to itself would free the format block before copying it.
    if (&other == this) return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &other);
    // A failed copy has already taken over the source's GUIDs; resetting them makes IsValid()
    // false.
    if (FAILED(hr)) InitMediaType();
    return hr;
}

// Compares the three GUIDs and the format bytes only; sample size, the two flags and pUnk play no
// part.
bool CMediaType::operator==(const CMediaType& o) const
{
    if (!(majortype == o.majortype) || !(subtype == o.subtype) || !(formattype == o.formattype) ||
        cbFormat != o.cbFormat)
        return false;
    return cbFormat == 0 || std::memcmp(pbFormat, o.pbFormat, cbFormat) == 0;
}

void CMediaType::SetSampleSize(ULONG size)
{
    // Zero stands for variable-size samples and leaves lSampleSize at its old value.
    if (size == 0) {
        bFixedSizeSamples = FALSE;
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length)
{
    // If allocation fails the old block is still in place. The source must not lie in this type's
    // own block, which a change of length frees.
    if (length && !AllocFormatBuffer(length)) return false;
    if (length == 0) {
        ResetFormatBuffer();
        return true;
    }
    std::memcpy(pbFormat, format, length);
    return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    if (length == 0) return nullptr;
    // An equal length keeps the block and its contents, without zeroing.
    if (cbFormat == length && pbFormat) return pbFormat;
    auto* block = static_cast<BYTE*>(std::calloc(length, 1));
    if (!block) return nullptr;
    if (pbFormat) {
        // Also shrinks: going from 88 to 40 bytes keeps the first 40, while going from 88 to 112
        // keeps 88 and leaves 24 zeros.
        std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
        std::free(pbFormat);
    }
    pbFormat = block;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer()
{
    std::free(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    std::free(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

// Overwrites the target without freeing it, so the target must own nothing beforehand.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    if (!target || !source) return E_POINTER;
    *target = *source;
    // The struct assignment copied the source's pointer; clearing it keeps both from owning one
    // block.
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source->cbFormat && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(std::malloc(source->cbFormat));
        if (!target->pbFormat) {
            // No reference has been taken yet, so a later FreeMediaType must not find the pointer
            // and release it.
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    if (target->pUnk) target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source)
{
    // Raw memory is enough, as CopyMediaType assigns the whole struct before reading it. A null
    // source ends in a null result.
    auto* mt = static_cast<AM_MEDIA_TYPE*>(std::malloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt) return nullptr;
    if (FAILED(CopyMediaType(mt, source))) {
        std::free(mt);
        return nullptr;
    }
    return mt;
}

void DeleteMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt) return;
    FreeMediaType(*mt);
    std::free(mt);
}
