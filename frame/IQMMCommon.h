// IQMMCommon1 and IQMMCommon: the interface common to the product family's
// filters, methods in DISPID order (1..28 on IQMMCommon1, 29..31 added by
// IQMMCommon). Dispatchable but not dual: the memory-block methods take raw
// pointers. Indexed properties take the pin index first.
#pragma once
#include "frame/ModuleIds.h"
#include "platform/com/dispatch.h"

// Declares the contract through which a client names a filter, moves its settings to and from
// files or memory, and reads the state, formats and connections of its pins. Both classes are
// purely abstract, so the behaviour lies with the implementing filter. Binary callers reach a
// method by its position in the virtual table, which follows the declaration order after
// IDispatch's own slots; reordering, inserting or removing a method here would redirect existing
// callers. IQMMCommon extends the table at its end, so code that knows just IQMMCommon1 works with
// either.
class IQMMCommon1 : public IDispatch {
public:
    virtual HRESULT get_FilterName(BSTR* name) = 0;                           // 1
    virtual HRESULT ExportSettings(BSTR fileName) = 0;                        // 2
    virtual HRESULT ImportSettings(BSTR fileName) = 0;                        // 3
    virtual HRESULT LoadSettings() = 0;                                       // 4
    virtual HRESULT CommitSettings() = 0;                                     // 5
    // No length travels with pMem, so the caller must pass a complete block.
    virtual HRESULT LoadFromMemory(char* pMem) = 0;                           // 6
    virtual HRESULT WriteToMemory(char* pMem, LONG* lSize) = 0;               // 7
    virtual HRESULT get_FilterState(LONG* state) = 0;                         // 8
    virtual HRESULT get_InputPinsCount(LONG* count) = 0;                      // 9
    virtual HRESULT get_OutputPinsCount(LONG* count) = 0;                     // 10
    virtual HRESULT get_InputPinName(LONG nPinIndex, BSTR* name) = 0;         // 11
    virtual HRESULT get_OutputPinName(LONG nPinIndex, BSTR* name) = 0;        // 12
    virtual HRESULT get_IsQUILInputPinConnected(LONG nPinIndex, VARIANT_BOOL* connected) = 0;   // 13
    virtual HRESULT get_IsQUILOutputPinConnected(LONG nPinIndex, VARIANT_BOOL* connected) = 0;  // 14
    virtual HRESULT get_InputPinStreamType(LONG nPinIndex, LONG* type) = 0;   // 15
    virtual HRESULT get_OutputPinStreamType(LONG nPinIndex, LONG* type) = 0;  // 16
    virtual HRESULT get_InWidth(LONG nPinIndex, LONG* value) = 0;             // 17
    virtual HRESULT get_InHeight(LONG nPinIndex, LONG* value) = 0;            // 18
    virtual HRESULT get_OutWidth(LONG nPinIndex, LONG* value) = 0;            // 19
    virtual HRESULT get_OutHeight(LONG nPinIndex, LONG* value) = 0;           // 20
    virtual HRESULT get_InBits(LONG nPinIndex, LONG* value) = 0;              // 21
    virtual HRESULT get_OutBits(LONG nPinIndex, LONG* value) = 0;             // 22
    virtual HRESULT get_InChannels(LONG nPinIndex, LONG* value) = 0;          // 23
    virtual HRESULT get_OutChannels(LONG nPinIndex, LONG* value) = 0;         // 24
    virtual HRESULT get_InBitsPerSample(LONG nPinIndex, LONG* value) = 0;     // 25
    virtual HRESULT get_OutBitsPerSample(LONG nPinIndex, LONG* value) = 0;    // 26
    virtual HRESULT get_InSamplesPerSec(LONG nPinIndex, LONG* value) = 0;     // 27
    virtual HRESULT get_OutSamplesPerSec(LONG nPinIndex, LONG* value) = 0;    // 28

protected:
    // Protected and non-virtual: a client cannot delete a filter through this interface and has to
    // end its use with Release.
    ~IQMMCommon1() = default;
};

// The base's methods keep their slots and these three follow them, which makes a pointer to this
// interface usable wherever an IQMMCommon1 pointer is expected.
class IQMMCommon : public IQMMCommon1 {
public:
    virtual HRESULT get_InputAspectRatioX(LONG nPinIndex, LONG* value) = 0;   // 29
    virtual HRESULT get_InputAspectRatioY(LONG nPinIndex, LONG* value) = 0;   // 30
    virtual HRESULT get_InputPinStreamSubType(LONG nPinIndex, BSTR* subType) = 0;  // 31

protected:
    ~IQMMCommon() = default;
};
