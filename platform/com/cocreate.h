// Object creation by CLSID. The platform's own classes (the filter mapper)
// are built in; every other class is found through
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, whose default value names
// the module to dlopen and ask through its DllGetClassObject. A loaded module
// stays loaded until CoFreeUnusedLibraries finds that it may unload.
#pragma once
#include "platform/com/unknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// Threads need no initialisation here; these exist for callers written for COM.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID reserved, REFIID riid, LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, LPVOID* ppv);
// Unloads every loaded module whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();
