// ISpecifyPropertyPages: the property pages an object names.
#pragma once
#include "platform/com/unknown.h"

struct CAUUID {
    ULONG cElems;
    GUID* pElems;  // task memory, freed by the caller
};

inline constexpr IID IID_ISpecifyPropertyPages{0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

class ISpecifyPropertyPages : public IUnknown {
public:
    virtual HRESULT GetPages(CAUUID* pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};
