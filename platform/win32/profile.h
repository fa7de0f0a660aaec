// Private-profile (INI) files with the classic behaviour.
//
// A file is lines of "[section]" headers and "key=value" entries; sections and
// keys match without regard to ASCII letter case, and blanks around section
// names, keys and values are ignored. A value enclosed in matching double or
// single quotes is returned without them. Lines starting with ';' are comments.
// Lines that are neither headers nor entries are kept as they are. The path is
// used as given (relative to the working directory), with backslashes read as
// slashes.
#pragma once
#include "platform/win32/base.h"

// Copies the value of lpKeyName in lpAppName into lpReturnedString, cut to
// nSize - 1 characters, and returns the number of characters copied. A missing
// file, section or key gives lpDefault (null for none) without its trailing
// blanks. A present key with an empty value gives the empty string, not the
// default. A null lpKeyName lists the section's keys, a null lpAppName the
// file's sections: each name ends in a zero and the list in a second zero; a
// list that does not fit is cut, ends in two zeros and returns nSize - 2.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);

// Sets key=value in the section, creating the file and the section when
// needed; the first entry of the key is replaced, and a new key goes after the
// section's last entry. A null lpString deletes the key and a null lpKeyName the
// whole section (every section of that name). Every other line of the file is
// kept. The file is replaced atomically; nothing is written when nothing
// changes. Returns FALSE when the file cannot be read or written, and for text
// that would change the file's structure: a line break anywhere, or a ']' in a
// section name, or a key that is empty, holds '=' or starts with '[' or ';'.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

// Replaces the whole section with the entries of lpString, "key=value" strings
// each ending in a zero, the list in a second zero: the section's other keys
// go, and further sections of that name with them. The section keeps its place
// in the file (a new one goes at the end), and the file is replaced in one
// step, so the section holds the old entries or the new ones. FALSE, with the
// file untouched, for an entry that is not key=value by the rules above.
BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);
