/*
 * Keeps the About page's template in constant tables and hands it out by reference, so the
 * resource module can hold a pointer to it.
 */
#include "resources/dialogs.h"

#include "resources/strings.h"

namespace {

// The icon's text "#5241" spells out IDI_MODULE_ICON, so the two must change together.
const DialogItemTemplate kAboutItems[] = {
    {WC_STATICA, IDC_ABOUT_ICON, "#5241", 78, 8, 21, 20, SS_ICON},
    {WC_STATICA, IDC_ABOUT_PRODUCT, "", 5, 34, 167, 10, SS_CENTER},
    {WC_STATICA, IDC_ABOUT_NOTICE, "", 5, 48, 167, 10, SS_CENTER},
    {WC_STATICA, -1, "Free software; see the licence that came with it.", 5, 60, 167, 10, SS_CENTER},
    // SS_NOTIFY: the link takes the mouse, so the page sees it over the link.
    {WC_STATICA, IDC_ABOUT_LINK, "www.kaleidos.example", 5, 78, 167, 10, SS_CENTER | SS_NOTIFY},
};

const DialogTemplate kAbout{IDD_ABOUT, 177, 99, 10, "MS Sans Serif", WS_CHILD | DS_CONTROL | DS_CENTER | DS_SETFONT,
                            kAboutItems, std::size(kAboutItems)};

}  // namespace

const DialogTemplate& AboutDialogTemplate() { return kAbout; }
