/*
 * Holds one process-wide sink behind a mutex; SetMessageBoxSink swaps it and MessageBoxA calls a
 * copy of it.
 */
#include "platform/win32/msgbox.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

MessageBoxSink& CurrentSink()
{
    static MessageBoxSink sink;
    return sink;
}
}  // namespace

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    MessageBoxSink old = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return old;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const std::string t = text ? text : "";
    const std::string c = caption ? caption : "Error";
    // Copied under the lock but called after its release, so a sink may itself call MessageBoxA or
    // SetMessageBoxSink without deadlocking.
    MessageBoxSink sink;
    {
        std::lock_guard<std::mutex> lock(SinkMutex());
        sink = CurrentSink();
    }
    if (sink) return sink(owner, t, c, type);
    // Nobody to ask: the text is reported and the first button taken.
    std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
    // The mask drops the icon bits: MB_YESNO | MB_ICONERROR is 0x14, leaves 0x04 and gives IDYES.
    return (type & 0x0F) == MB_YESNO ? IDYES : IDOK;
}
