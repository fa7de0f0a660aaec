// The module's dialog templates, in dialog units.
#pragma once
#include "platform/win32/controls.h"
#include "platform/win32/dialog.h"

// Ids shared by every effect page.
inline constexpr int IDC_EFFECT_AREA_ENABLE = 111;
inline constexpr int IDC_LEFT = 112;
inline constexpr int IDC_LEFT_SPIN = 106;
inline constexpr int IDC_TOP = 103;
inline constexpr int IDC_TOP_SPIN = 107;
inline constexpr int IDC_RIGHT = 104;
inline constexpr int IDC_RIGHT_SPIN = 108;
inline constexpr int IDC_BOTTOM = 105;
inline constexpr int IDC_BOTTOM_SPIN = 109;
inline constexpr int IDC_HINT = 113;

// The About page.
inline constexpr int IDD_ABOUT = 5240;
inline constexpr int IDI_MODULE_ICON = 5241;
inline constexpr int IDC_ABOUT_LINK = 5242;
inline constexpr int IDC_ABOUT_ICON = 5243;
inline constexpr int IDC_ABOUT_PRODUCT = 5244;
inline constexpr int IDC_ABOUT_NOTICE = 5245;

inline constexpr DWORD kSpinStyle = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
inline constexpr DWORD kDigitEditStyle = ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
inline constexpr DWORD kSliderStyle = TBS_HORZ | TBS_NOTICKS | WS_TABSTOP;
inline constexpr DWORD kCheckStyle = BS_AUTOCHECKBOX | WS_TABSTOP;

// The effect-area group at (X, Y): a group box 130 x 62 units with its check
// box on the first line, then Left and Top, then Right and Bottom, each edit
// 30 x 12 with its up-down on its right edge. Expands to 14 template items.
#define KALEIDOS_EFFECT_AREA_GROUP(X, Y, CAPTION)                                                            \
    {WC_BUTTONA, -1, CAPTION, (X), (Y), 130, 62, BS_GROUPBOX},                                               \
    {WC_BUTTONA, IDC_EFFECT_AREA_ENABLE, "E&nable effect area", (X) + 7, (Y) + 11, 100, 10, kCheckStyle},     \
    {WC_STATICA, -1, "&Left", (X) + 7, (Y) + 28, 22, 8, SS_LEFT},                                             \
    {WC_EDITA, IDC_LEFT, "", (X) + 30, (Y) + 26, 30, 12, kDigitEditStyle},                                    \
    {UPDOWN_CLASSA, IDC_LEFT_SPIN, "", (X) + 50, (Y) + 26, 10, 12, kSpinStyle},                               \
    {WC_STATICA, -1, "&Top", (X) + 67, (Y) + 28, 22, 8, SS_LEFT},                                             \
    {WC_EDITA, IDC_TOP, "", (X) + 92, (Y) + 26, 30, 12, kDigitEditStyle},                                     \
    {UPDOWN_CLASSA, IDC_TOP_SPIN, "", (X) + 112, (Y) + 26, 10, 12, kSpinStyle},                               \
    {WC_STATICA, -1, "&Right", (X) + 7, (Y) + 45, 22, 8, SS_LEFT},                                            \
    {WC_EDITA, IDC_RIGHT, "", (X) + 30, (Y) + 43, 30, 12, kDigitEditStyle},                                   \
    {UPDOWN_CLASSA, IDC_RIGHT_SPIN, "", (X) + 50, (Y) + 43, 10, 12, kSpinStyle},                              \
    {WC_STATICA, -1, "&Bottom", (X) + 67, (Y) + 45, 24, 8, SS_LEFT},                                          \
    {WC_EDITA, IDC_BOTTOM, "", (X) + 92, (Y) + 43, 30, 12, kDigitEditStyle},                                  \
    {UPDOWN_CLASSA, IDC_BOTTOM_SPIN, "", (X) + 112, (Y) + 43, 10, 12, kSpinStyle}

// The hint area across a page of WIDTH units at height Y.
#define KALEIDOS_HINT_AREA(X, Y, WIDTH, HEIGHT) {WC_STATICA, IDC_HINT, "", (X), (Y), (WIDTH), (HEIGHT), SS_LEFT}

const DialogTemplate& AboutDialogTemplate();
