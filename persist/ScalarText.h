// The text form of a scalar, shared by the text stores: VT_I4 is the signed
// decimal number, 1600 or -1061109568.
#pragma once
#include <string>

#include "persist/Archive.h"
#include "platform/com/hresult.h"

// E_FAIL when the value has no text form or it is empty.
HRESULT ScalarToText(const void* data, ULONG size, VARTYPE type, std::string* text);
// E_FAIL when the text does not convert to the type; `data` is then untouched.
HRESULT TextToScalar(const std::string& text, void* data, ULONG size, VARTYPE type);
// The text a text store keeps for a Scalar (its text form) or a String (the
// string itself); empty for other kinds. E_FAIL when a scalar has no text form.
HRESULT ValueToText(const void* data, ULONG size, ValueKind kind, VARTYPE type, std::string* text);
