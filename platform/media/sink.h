// A sink: one input pin that hands each sample to a callback and reports
// EC_COMPLETE to the graph at end of stream.
#pragma once
#include <functional>

#include "platform/media/basepins.h"
#include "platform/media/filter.h"

using SampleCallback = std::function<HRESULT(IMediaSample* sample)>;
// Answers S_OK for a type the sink takes; none takes every type.
using TypeCheck = std::function<HRESULT(const CMediaType* mt)>;

class CSampleSink;

class CSampleSinkPin : public CBaseInputPin {
public:
    CSampleSinkPin(CSampleSink* filter, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CSampleSink* m_pSink;
};

class CSampleSink : public CBaseFilter {
public:
    explicit CSampleSink(SampleCallback onSample, TypeCheck accepts = nullptr);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    CSampleSinkPin* InputPin() { return &m_pin; }

    // Counters for hosts and tests.
    LONG EndOfStreams() const { return m_eos.load(); }
    LONG Segments() const { return m_segments.load(); }

private:
    friend class CSampleSinkPin;
    CCritSec m_csFilter;
    CCritSec m_csReceive;
    SampleCallback m_onSample;
    TypeCheck m_accepts;
    std::atomic<LONG> m_eos{0};
    std::atomic<LONG> m_segments{0};
    CSampleSinkPin m_pin;
};
