#include "frame/TransformFilter.h"

#include <new>

#include "frame/Pins.h"

CQUILTransformFilter::CQUILTransformFilter(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* phr)
    : CQUILTransformFilterBase(name, outer, clsid)
{
    if (phr && *phr != S_OK) *phr = E_FAIL;
}

CQUILTransformFilter::~CQUILTransformFilter()
{
    delete m_pInput;
    delete m_pOutput;
}

bool CQUILTransformFilter::CreatePins()
{
    if (m_pInput && m_pOutput) return true;
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CQUILTransformInputPin("Transform input pin", this, &hr, u"XForm In");
    if (!m_pInput) return false;
    m_pOutput = new (std::nothrow) CQUILDynamicOutputPin("Transform output pin", this, &hr, u"XForm Out");
    if (!m_pOutput) {
        delete m_pInput;
        m_pInput = nullptr;
        return false;
    }
    return true;
}

CBasePin* CQUILTransformFilter::GetPin(int n)
{
    if (!CreatePins()) return nullptr;
    if (n == 0) return m_pInput;
    if (n == 1) return m_pOutput;
    return nullptr;
}

bool CQUILTransformFilter::InputConnected() const { return m_pInput && m_pInput->IsConnected(); }
bool CQUILTransformFilter::OutputConnected() const { return m_pOutput && m_pOutput->IsConnected(); }

HRESULT CQUILTransformFilter::Receive(IMediaSample*) { return E_NOTIMPL; }
HRESULT CQUILTransformFilter::EndOfStream() { return E_NOTIMPL; }
HRESULT CQUILTransformFilter::BeginFlush() { return E_NOTIMPL; }
HRESULT CQUILTransformFilter::EndFlush() { return E_NOTIMPL; }
HRESULT CQUILTransformFilter::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return E_NOTIMPL; }
