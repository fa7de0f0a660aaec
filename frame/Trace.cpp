/*
 * Leaves tracing inert: arguments are ignored and closing releases nothing.
 */
#include "frame/Trace.h"

void TraceLog(const char*, ...)
{
    if (!(kTraceOptions & kTraceEnabled)) return;
}

std::string ResultCodeText(HRESULT) { return {}; }

void CloseTrace() {}
