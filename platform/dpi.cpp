/*
 * Looks up the Windows DPI functions by name at run time, so a system that lacks one takes the
 * next fallback instead of failing to start. Off Windows the DPI calls reduce to doing nothing or
 * to a constant.
 */
#include "platform/dpi.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace carvelle::platform {

void set_process_dpi_awareness() {
#ifdef _WIN32
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        using Fn = HRESULT(WINAPI*)(int);
        if (auto fn = reinterpret_cast<Fn>(GetProcAddress(shcore, "SetProcessDpiAwareness"))) {
            // A refused call also ends here: user32 is tried only when this function cannot be
            // found.
            fn(1);
            return;
        }
    }
    if (HMODULE user32 = LoadLibraryW(L"user32.dll")) {
        using Fn = BOOL(WINAPI*)();
        if (auto fn = reinterpret_cast<Fn>(GetProcAddress(user32, "SetProcessDPIAware"))) fn();
    }
#endif
}

int system_dpi() {
#ifdef _WIN32
    if (HMODULE user32 = LoadLibraryW(L"user32.dll")) {
        using Fn = UINT(WINAPI*)();
        if (auto fn = reinterpret_cast<Fn>(GetProcAddress(user32, "GetDpiForSystem"))) {
            UINT dpi = fn();
            if (dpi > 0) return static_cast<int>(dpi);
        }
    }
#endif
    return 96;
}

int default_font_size(int dpi) {
    double scale = dpi / 96.0;
    if (scale > 1.0) {
        // At 120 dpi the scale is 1.25 and the size 8; at 144 dpi 10 / 1.5 truncates to 6 and is
        // raised to 7.
        int size = static_cast<int>(10 / scale);
        return size < 7 ? 7 : size;
    }
    return 10;
}

std::string operating_system_name() {
#if defined(_WIN32)
    return "Windows";
#elif defined(__APPLE__)
    return "Darwin";
#else
    return "Linux";
#endif
}

}  // namespace carvelle::platform
