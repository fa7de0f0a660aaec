/*
 * Runs the colour dialog by handing a copy of the caller's settings to an installed callback and
 * copying the answer back only when it confirms. One mutex guards the process-wide sink. The error
 * code is kept per thread and cleared at the start of ChooseColorA, so a cancel reads as 0.
 */
#include "platform/win32/colorchooser.h"

#include <algorithm>
#include <mutex>

namespace {
std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

ColorChooserSink& CurrentSink()
{
    static ColorChooserSink sink;
    return sink;
}

thread_local DWORD t_lastError = 0;
}  // namespace

ColorChooserSink SetColorChooserSink(ColorChooserSink sink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    ColorChooserSink old = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return old;
}

DWORD CommDlgExtendedError() { return t_lastError; }

BOOL ChooseColorA(LPCHOOSECOLORA cc)
{
    t_lastError = 0;
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLORA)) {
        t_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // The dialog keeps its custom colours in the caller's table; without one
    // (or with a hook or template we cannot run) it does not open.
    if (!cc->lpCustColors || (cc->Flags & (CC_ENABLEHOOK | CC_ENABLETEMPLATE | CC_ENABLETEMPLATEHANDLE))) {
        t_lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    // Copied under the lock but run outside it, so a sink may call SetColorChooserSink without
    // deadlocking on the non-recursive mutex.
    ColorChooserSink sink;
    {
        std::lock_guard<std::mutex> lock(SinkMutex());
        sink = CurrentSink();
    }
    if (!sink) return FALSE;

    ColorChooserRequest request{cc->hwndOwner, (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0, cc->Flags, {}};
    std::copy(cc->lpCustColors, cc->lpCustColors + kCustomColorCount, request.customColors.begin());
    COLORREF chosen = request.initial;
    if (!sink(request, &chosen)) return FALSE;
    std::copy(request.customColors.begin(), request.customColors.end(), cc->lpCustColors);
    // Keeps the low 24 bits: 0xFF123456 becomes 0x00123456.
    cc->rgbResult = chosen & 0x00FFFFFF;
    return TRUE;
}
