// The registry: Win32 Reg* functions over one SQLite database per hive.
//
// HKEY_CURRENT_USER is user.db and HKEY_LOCAL_MACHINE machine.db in the
// directory named by KALEIDOS_REGISTRY_DIR (default
// $XDG_CONFIG_HOME/kaleidos/registry, else ~/.config/kaleidos/registry);
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes. The directory is
// read when a predefined root is used, so a key opened earlier stays in the
// database it was opened in.
//
// Each call is one SQLite transaction, so several threads and processes may use
// the registry at once; a RegistryTransaction groups several calls into one.
// Reading never needs write access: a hive that does not exist yet reads as
// empty and is created by the first write, and an existing hive this process
// may not write (its file or directory read-only, or another user's) is read
// without creating anything beside it, while writes to it fail with
// ERROR_ACCESS_DENIED. A file that is not a sound registry database (other
// bytes, damaged pages, other tables) gives ERROR_BADDB, one that cannot be
// opened (a directory, a dangling link) ERROR_CANTOPEN; nothing is ever
// repaired or replaced. Key and value names compare without regard to ASCII
// letter case and keep the case they were created with. Values are stored as
// their type and the exact bytes given. Class names, security attributes,
// access masks and last-write times are accepted and not kept: the databases
// belong to the user, and nothing in the system reads them back.
//
// A forked child never uses its parent's SQLite connection; it opens its own.
// As with SQLite generally, the clean way for a child to use the registry is
// for the parent not to have used it before the fork.
#pragma once
#include <memory>
#include <string>

#include "platform/win32/base.h"

struct HKEY__ {
    char unused;
};
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// The predefined roots are the addresses of these objects; every other handle
// is a number from the registry's handle table. No handle is dereferenced.
extern HKEY__ g_registryClassesRoot;
extern HKEY__ g_registryCurrentUser;
extern HKEY__ g_registryLocalMachine;
inline constexpr HKEY HKEY_CLASSES_ROOT = &g_registryClassesRoot;
inline constexpr HKEY HKEY_CURRENT_USER = &g_registryCurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = &g_registryLocalMachine;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// lpSubKey is a path of names separated by backslashes, relative to hKey; it
// may not start with a backslash. Missing keys along it are created. Only
// REG_OPTION_NON_VOLATILE keys exist.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                     PHKEY phkResult, LPDWORD lpdwDisposition);
// A null or empty lpSubKey opens a new handle to hKey's own key.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCloseKey(HKEY hKey);

// A null or empty value name is the key's default value. With lpData null the
// call reports the type and size only; a buffer smaller than the data gives
// ERROR_MORE_DATA with the size needed in *lpcbData.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData);
// String values are stored as given: callers include the terminating zero in
// cbData, as Win32 asks.
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise, as Win32);
// an empty lpSubKey names hKey's own key. Predefined roots cannot be deleted.
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Deletes lpSubKey with everything below it; a null or empty lpSubKey deletes
// the subkeys and values of hKey's own key and keeps the key.
LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);

// Subkeys are enumerated in name order (letter case ignored), values in the
// order they were first set. *lpcchName holds the buffer size in characters and
// receives the name's length without the terminator. lpClass receives an empty
// string and lpftLastWriteTime zero.
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// ---- Kaleidos extensions ----

// Makes the Reg* calls this thread makes on one hive, from Begin to Commit or
// the end of the object, one transaction: other threads and processes see all
// of its writes or none of them, and its reads see one state of the hive. A
// write inside a read transaction fails with ERROR_ACCESS_DENIED. Other
// threads wait for the hive until the transaction ends; it is used by the
// thread that began it.
class RegistryTransaction {
public:
    RegistryTransaction();
    ~RegistryTransaction();  // rolls back what was not committed
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // `hKey`: a predefined root or an open key of the hive. A write
    // transaction waits for other writers as the Reg* calls do.
    LONG Begin(HKEY hKey, bool write);
    LONG Commit();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Whether the hive behind the predefined root hKey can be read and, with
// `write`, written, without creating anything: ERROR_SUCCESS, or the code the
// Reg* calls on it return, with what is wrong in words for a user ("is damaged
// (database disk image is malformed)"). *path receives the hive's file. A hive
// that does not exist yet reads as empty; one this process may not write is
// read, never written. A damaged hive is never repaired or replaced.
LONG RegCheckHive(HKEY hKey, bool write, std::string* path, std::string* problem);

// Closes every open handle and database connection; the platform library
// does it when it unloads.
void RegistryReleaseAll();
