// Module-wide diagnostics. The trace options word is fixed at 0x10, so the
// trace writes nothing and result codes have no text.
#pragma once
#include <string>

#include "platform/com/types.h"

inline constexpr DWORD kTraceOptions = 0x10;
inline constexpr DWORD kTraceEnabled = 0x08;

void TraceLog(const char* format, ...);
std::string ResultCodeText(HRESULT hr);
void CloseTrace();
