#include "frame/Pins.h"

#include <cstring>

#include "frame/TransformFilter.h"
#include "platform/com/taskmem.h"

CQUILTransformInputPin::CQUILTransformInputPin(const char* objectName, CQUILTransformFilter* filter, HRESULT* phr,
                                               const char16_t* name)
    : CBasePin(objectName, filter, filter->FilterLock(), phr, name, PINDIR_INPUT), m_pTransformFilter(filter)
{
}

HRESULT CQUILTransformInputPin::CheckMediaType(const CMediaType* mt)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(mt);
    if (hr != S_OK) return hr;
    if (m_pTransformFilter->OutputConnected()) {
        return m_pTransformFilter->CheckTransform(
            mt, &static_cast<CBasePin*>(m_pTransformFilter->OutputPin())->CurrentMediaType());
    }
    return S_OK;
}

HRESULT CQUILTransformInputPin::SetMediaType(const CMediaType* mt)
{
    HRESULT hr = CBasePin::SetMediaType(mt);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

HRESULT CQUILTransformInputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
    if (FAILED(hr)) return hr;
    return CBasePin::CheckConnect(pin);
}

HRESULT CQUILTransformInputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBasePin::BreakConnect();
}

HRESULT CQUILTransformInputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin);
    if (FAILED(hr)) return hr;
    return CBasePin::CompleteConnect(receivePin);
}

HRESULT CQUILTransformInputPin::QueryId(LPWSTR* id)
{
    if (!id) return E_POINTER;
    static constexpr char16_t kId[] = u"In";
    auto* copy = static_cast<char16_t*>(CoTaskMemAlloc(sizeof kId));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, kId, sizeof kId);
    *id = copy;
    return S_OK;
}

HRESULT CQUILTransformInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    if (!IsConnected() || !m_pTransformFilter->OutputConnected()) return VFW_E_NOT_CONNECTED;
    return m_pTransformFilter->BeginFlush();
}

HRESULT CQUILTransformInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    if (!IsConnected() || !m_pTransformFilter->OutputConnected()) return VFW_E_NOT_CONNECTED;
    return m_pTransformFilter->EndFlush();
}

CQUILDynamicOutputPin::CQUILDynamicOutputPin(const char* objectName, CQUILTransformFilter* filter, HRESULT* phr,
                                             const char16_t* name)
    : CBasePin(objectName, filter, filter->FilterLock(), phr, name, PINDIR_OUTPUT), m_pTransformFilter(filter)
{
}

HRESULT CQUILDynamicOutputPin::CheckMediaType(const CMediaType* mt)
{
    if (!m_pTransformFilter->InputConnected()) return E_INVALIDARG;
    return m_pTransformFilter->CheckTransform(
        &static_cast<CBasePin*>(m_pTransformFilter->InputPin())->CurrentMediaType(), mt);
}

HRESULT CQUILDynamicOutputPin::SetMediaType(const CMediaType* mt)
{
    HRESULT hr = CBasePin::SetMediaType(mt);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, mt);
}

HRESULT CQUILDynamicOutputPin::CheckConnect(IPin* pin)
{
    if (!m_pTransformFilter->InputConnected()) return E_UNEXPECTED;
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
    if (FAILED(hr)) return hr;
    return CBasePin::CheckConnect(pin);
}

HRESULT CQUILDynamicOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    HRESULT hr = CBasePin::BreakConnect();
    if (FAILED(hr)) return hr;
    m_bReconnectPending = false;
    return S_OK;
}

HRESULT CQUILDynamicOutputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
    if (FAILED(hr)) return hr;
    return CBasePin::CompleteConnect(receivePin);
}

HRESULT CQUILDynamicOutputPin::GetMediaType(int position, CMediaType* mt)
{
    if (!m_pTransformFilter->InputConnected()) return VFW_S_NO_MORE_ITEMS;
    return m_pTransformFilter->GetMediaType(position, mt);
}
