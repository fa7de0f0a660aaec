// The base interface of every effect filter.
#pragma once
#include "frame/ModuleIds.h"
#include "platform/com/unknown.h"

class IQMAVBase : public IUnknown {
public:
    // A new BSTR with the filter's fixed name (null when it cannot be allocated).
    virtual HRESULT GetDisplayName(BSTR* name) = 0;

protected:
    ~IQMAVBase() = default;
};
