#include "host/resources.h"

#include <windows.h>

#include "host/module.h"

namespace ryx {

uint32_t load_own_bitmap(const wchar_t* name) {
    HANDLE bitmap = LoadImageW(static_cast<HINSTANCE>(own_module()), name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bitmap));
}

void delete_graphics_object(uint32_t handle) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(handle)));
}

}  // namespace ryx
