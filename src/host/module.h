// The library's own module handle, for its resources.
#pragma once

namespace ryx {
void* own_module();
extern const char* const kIdentityTexts[5];
}  // namespace ryx
