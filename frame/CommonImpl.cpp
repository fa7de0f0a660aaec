#include "frame/CommonImpl.h"

namespace {
// Stands in for the registry until the registry store exists: holds nothing,
// so a load resets every parameter to its default and stops at the first key.
class CEmptyStore final : public CRefCountImpl<IQWPersistence> {
public:
    HRESULT ReadValue(void*, ULONG, const char*, ValueKind, VARTYPE) override { return E_FAIL; }
    HRESULT WriteValue(const void*, ULONG, const char*, ValueKind, VARTYPE) override { return E_FAIL; }
};
}  // namespace

HRESULT CQDAVCmnImp::LoadSettings()
{
    return CQWPersistenceImpl::RunSerialize([] { return new (std::nothrow) CEmptyStore; }, CQWArchive::Loading,
                                            this);
}
