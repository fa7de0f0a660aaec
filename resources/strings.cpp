#include "resources/strings.h"

#include "frame/ModuleHandle.h"
#include "platform/media/proppage.h"
#include "resources/dialogs.h"

namespace {

const StringTableEntry kStrings[] = {
    {IDS_ABOUT_TITLE, "About"},
    // Titles of the effect pages.
    {102, "Aging Settings"},
    {156, "Rain Settings"},
    {165, "Dizzy Settings"},
    {172, "Glass Tile Settings"},
    {178, "Lens Settings"},
    {187, "Maze Settings"},
    {205, "Bump Map Settings"},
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

const DialogTemplate* const kDialogs[] = {
    &AboutDialogTemplate(),
};

const ResourceModule kModule{kDialogs, std::size(kDialogs), kStrings, std::size(kStrings)};

}  // namespace

const ResourceModule& KaleidosResources() { return kModule; }

HINSTANCE KaleidosResourceInstance() { return ThisModule(); }

void RegisterKaleidosResources()
{
    RegisterResourceModule(ThisModule(), kModule);
    SetPropertyPageResources(ThisModule());
}
