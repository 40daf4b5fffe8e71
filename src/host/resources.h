// Bitmaps of the library's own module, handed to the host as 32-bit handles.
#pragma once
#include <cstdint>

namespace ryx {

// Loads bitmap resource `name` of the library's own module at its stored size with default colour
// handling: a new bitmap at each call, or 0 when no such bitmap exists.
uint32_t load_own_bitmap(const wchar_t* name);

// Deletes a graphics object handed out earlier; a handle of 0 goes to the system unchanged.
void delete_graphics_object(uint32_t handle);

}  // namespace ryx
