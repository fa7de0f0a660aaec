// CQDAVCmnImp: each effect filter's common interface and its serializer. The
// effect filter derives from it next to CQEFXCommon and overrides Serialize,
// so every settings operation moves exactly the effect's parameter set.
#pragma once
#include <string>
#include <vector>

#include "frame/EffectFilter.h"
#include "frame/FilterDispatch.h"
#include "frame/IQMMCommon.h"
#include "persist/PersistenceImpl.h"

class CQDAVCmnImp : public CFilterDispatchImpl<IQMMCommon, &IID_IQMMCommon>, public IQWSerializable {
public:
    // `filter` is the effect filter this object is part of; `registryPath` is
    // the effect's settings key below HKEY_CURRENT_USER, or null for none.
    CQDAVCmnImp(CQEFXCommon* filter, const char* registryPath);
    virtual ~CQDAVCmnImp() = default;
    CQDAVCmnImp(const CQDAVCmnImp&) = delete;
    CQDAVCmnImp& operator=(const CQDAVCmnImp&) = delete;

    // Every filter supplies its own.
    HRESULT Serialize(CQWArchive&) override { return E_NOTIMPL; }

    // A new BSTR with the registry path; E_NOTIMPL when there is none.
    HRESULT GetRegistryKey(BSTR* key);
    const std::string& RegistryPath() const { return m_registryPath; }

    // IQMMCommon1
    HRESULT get_FilterName(BSTR* name) override;
    HRESULT ExportSettings(BSTR fileName) override;
    HRESULT ImportSettings(BSTR fileName) override;
    // The serializer sets every default first, so a missing key leaves defaults.
    HRESULT LoadSettings() override;
    HRESULT CommitSettings() override;

    // The filter's destructor commits through this, which writes only what
    // should be written: the settings when they changed since they were last
    // loaded or committed, and never over stored settings that could not be
    // read whole (a value that does not parse, a damaged or unreadable
    // registry), which only an explicit CommitSettings replaces.
    void CommitSettingsAtDestruction();
    HRESULT LoadFromMemory(char* pMem) override;
    HRESULT WriteToMemory(char* pMem, LONG* lSize) override;
    HRESULT get_FilterState(LONG* state) override;
    HRESULT get_InputPinsCount(LONG* count) override;
    HRESULT get_OutputPinsCount(LONG* count) override;
    HRESULT get_InputPinName(LONG nPinIndex, BSTR* name) override;
    HRESULT get_OutputPinName(LONG nPinIndex, BSTR* name) override;
    HRESULT get_IsQUILInputPinConnected(LONG nPinIndex, VARIANT_BOOL* connected) override;
    HRESULT get_IsQUILOutputPinConnected(LONG nPinIndex, VARIANT_BOOL* connected) override;
    HRESULT get_InputPinStreamType(LONG nPinIndex, LONG* type) override;
    HRESULT get_OutputPinStreamType(LONG nPinIndex, LONG* type) override;
    HRESULT get_InWidth(LONG nPinIndex, LONG* value) override;
    HRESULT get_InHeight(LONG nPinIndex, LONG* value) override;
    HRESULT get_OutWidth(LONG nPinIndex, LONG* value) override;
    HRESULT get_OutHeight(LONG nPinIndex, LONG* value) override;
    HRESULT get_InBits(LONG nPinIndex, LONG* value) override;
    HRESULT get_OutBits(LONG nPinIndex, LONG* value) override;
    // Audio and aspect-ratio queries do not apply to these video filters.
    HRESULT get_InChannels(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_OutChannels(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_InBitsPerSample(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_OutBitsPerSample(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_InSamplesPerSec(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_OutSamplesPerSec(LONG, LONG*) override { return E_NOTIMPL; }
    // IQMMCommon
    HRESULT get_InputAspectRatioX(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_InputAspectRatioY(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT get_InputPinStreamSubType(LONG, BSTR*) override { return E_NOTIMPL; }

protected:
    CQWPersistenceImpl m_persistence;

private:
    enum class Header { Width, Height, Bits };
    // Connected state and header fields of the pin, when it already exists.
    HRESULT PinConnected(CBasePin* pin, LONG index, VARIANT_BOOL* connected);
    HRESULT PinHeader(CBasePin* pin, LONG index, Header field, LONG* value);
    HRESULT PinName(int pin, LONG index, BSTR* name);
    // The filter name as 8-bit text, for the file stores' title and section.
    HRESULT FilterName8(std::string* name);

    // The binary form of the current settings; empty when it cannot be made.
    std::vector<unsigned char> CurrentForm();
    // After a load or commit with result hr: what the registry holds now.
    void NoteStored(HRESULT hr, bool committed);

    CQEFXCommon& m_filter;
    std::string m_registryPath;
    // The settings as the registry holds them, and whether a commit at
    // destruction may replace what is stored.
    std::vector<unsigned char> m_stored;
    bool m_mayCommitAtDestruction = false;
};

// The interface map of an effect filter: its automation interface (also for
// IDispatch), the common interface, then CQEFXCommon's entries.
template <class EffectInterface, class Filter>
HRESULT QueryEffectFilterInterface(Filter* filter, REFIID effectIid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == effectIid || riid == IID_IDispatch) return GetInterface(static_cast<EffectInterface*>(filter), ppv);
    if (riid == IID_IQMMCommon || riid == IID_IQMMCommon1) return GetInterface(static_cast<IQMMCommon*>(filter), ppv);
    return filter->CQEFXCommon::NonDelegatingQueryInterface(riid, ppv);
}
