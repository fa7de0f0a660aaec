/*
 * Finds where the binary containing this code is loaded and turns such a load address into a file
 * path. A module handle here is simply the base address reported by the dynamic linker. The path
 * lookup walks the loaded objects until one has a segment containing that address, then uses the
 * object's name, or the /proc/self/exe link for the main program.
 */
#include "frame/ModuleHandle.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

HMODULE ThisModule()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&ThisModule), &info) || !info.dli_fbase) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

namespace {
struct Search {
    uintptr_t address = 0;
    bool found = false;
    bool mainProgram = false;
    std::string name;
};

int FindObject(dl_phdr_info* info, size_t, void* data)
{
    auto* s = static_cast<Search*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        // The range is half-open: a segment at 0x1000 with p_memsz 0x500 covers 0x1000 to 0x14FF,
        // and 0x1500 is outside.
        if (s->address >= start && s->address < start + ph.p_memsz) {
            s->found = true;
            // The executable is listed first, under an empty name.
            s->mainProgram = !info->dlpi_name || !info->dlpi_name[0];
            if (!s->mainProgram) s->name = info->dlpi_name;
            // A non-zero result ends dl_iterate_phdr's walk.
            return 1;
        }
    }
    return 0;
}

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminating zero, so the string is built from the returned length.
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (!fileName || size == 0) return 0;
    std::string path;
    if (!module) {
        path = ExecutablePath();
    } else {
        Search s;
        s.address = reinterpret_cast<uintptr_t>(module);
        dl_iterate_phdr(&FindObject, &s);
        if (!s.found) {
            fileName[0] = 0;
            return 0;
        }
        if (s.mainProgram) {
            path = ExecutablePath();
        } else {
            // dlopen keeps the name it was given, which may be relative.
            char* full = realpath(s.name.c_str(), nullptr);
            path = full ? full : s.name;
            free(full);
        }
    }
    if (path.empty()) {
        fileName[0] = 0;
        return 0;
    }
    // Equality is already too small because of the terminating zero: a 10-character path needs
    // size 11, and with size 10 the caller gets 9 characters and the result 10.
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = 0;
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}
