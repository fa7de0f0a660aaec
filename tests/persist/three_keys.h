// A serializer of three keys A, B, C with defaults 1, 2, 3, exchanged in that
// order. `failAt` names a key written under a name no text store accepts.
#pragma once
#include <string>

#include "persist/Archive.h"

class CThreeKeys final : public IQWSerializable {
public:
    HRESULT Serialize(CQWArchive& ar) override
    {
        if (ar.IsLoading()) a = 1, b = 2, c = 3;
        const char* keys[] = {"A", "B", "C"};
        LONG* fields[] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            const char* key = failAt && std::string(failAt) == keys[i] ? "not a name" : keys[i];
            const HRESULT hr = ExchangeLong(ar, *fields[i], key);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    LONG a = 10, b = -20, c = 30;
    const char* failAt = nullptr;
};
