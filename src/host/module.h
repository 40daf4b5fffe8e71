// The library's own module handle, for its resources.
#pragma once

namespace ryx {
void* own_module();
}  // namespace ryx
