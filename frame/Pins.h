// The two pins of every effect filter; they hand every decision to the filter.
#pragma once
#include "platform/media/pin.h"

class CQUILTransformFilter;

class CQUILTransformInputPin : public CBasePin {
public:
    CQUILTransformInputPin(const char* objectName, CQUILTransformFilter* filter, HRESULT* phr, const char16_t* name);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

protected:
    CQUILTransformFilter* m_pTransformFilter;
};

class CQUILDynamicOutputPin : public CBasePin {
public:
    CQUILDynamicOutputPin(const char* objectName, CQUILTransformFilter* filter, HRESULT* phr, const char16_t* name);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    bool ReconnectPending() const { return m_bReconnectPending; }
    void SetReconnectPending(bool pending) { m_bReconnectPending = pending; }

protected:
    CQUILTransformFilter* m_pTransformFilter;
    bool m_bReconnectPending = false;
};
