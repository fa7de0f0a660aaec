/*
 * Ties the string tables and dialog templates to the module's instance handle. Registering
 * attaches two sets, then makes that instance the property pages' source; unregistering undoes
 * both steps.
 */
#include "resources/strings.h"

#include "frame/ModuleHandle.h"
#include "platform/media/proppage.h"
#include "resources/EffectPageDialogs.h"
#include "resources/dialogs.h"

namespace {

// The hints are keyed by control id: 103 is IDC_TOP and 107 is IDC_TOP_SPIN, so both carry the
// same text.
const StringTableEntry kStrings[] = {
    {IDS_ABOUT_TITLE, "About"},
    // Hints of the effect-area group.
    {103, "Top value of the effect rectangle."},
    {104, "Right value of the effect rectangle."},
    {105, "Bottom value of the effect rectangle."},
    {106, "Left value of the effect rectangle."},
    {107, "Top value of the effect rectangle."},
    {108, "Right value of the effect rectangle."},
    {109, "Bottom value of the effect rectangle."},
    {111, "Enable area effect."},
};

// Only the template's address is taken here, so it need not be initialised before this table.
const DialogTemplate* const kDialogs[] = {
    &AboutDialogTemplate(),
};

const ResourceModule kModule{kDialogs, std::size(kDialogs), kStrings, std::size(kStrings)};
// The effect pages' templates, titles and hints.
const ResourceModule kEffectPages{kEffectPageDialogs, kEffectPageDialogCount, kEffectPageStrings, kEffectPageStringCount};

}  // namespace

const ResourceModule& KaleidosResources() { return kModule; }

HINSTANCE KaleidosResourceInstance() { return ThisModule(); }

void RegisterKaleidosResources()
{
    RegisterResourceModule(ThisModule(), kModule);
    RegisterResourceModule(ThisModule(), kEffectPages);
    SetPropertyPageResources(ThisModule());
}

void UnregisterKaleidosResources()
{
    UnregisterResourceModules(ThisModule());
    // Clears the pages' source only while it is still this module, so another module's later
    // choice survives.
    if (PropertyPageResources() == ThisModule()) SetPropertyPageResources(nullptr);
}
