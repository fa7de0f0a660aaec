// A serializer of three keys A, B, C with defaults 1, 2, 3, exchanged in that
// order. With `failAfter` set, the exchange after that many keys fails as a
// failing store would.
#pragma once
#include "persist/Archive.h"

class CThreeKeys final : public IQWSerializable {
public:
    HRESULT Serialize(CQWArchive& ar) override
    {
        if (ar.IsLoading()) a = 1, b = 2, c = 3;
        const char* keys[] = {"A", "B", "C"};
        LONG* fields[] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            if (i == failAfter) return E_FAIL;
            const HRESULT hr = ExchangeLong(ar, *fields[i], keys[i]);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    LONG a = 10, b = -20, c = 30;
    int failAfter = -1;
};
