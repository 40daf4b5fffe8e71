#include "support/guarded.h"

#include <windows.h>

#include <stdexcept>

namespace testkit {

namespace {
constexpr size_t kPage = 4096;
size_t pages_for(size_t bytes) { return (bytes + kPage - 1) / kPage; }
}  // namespace

GuardedBlock::GuardedBlock(size_t bytes, Guard side) : size_(bytes) {
    // The usable pages and one inaccessible page on the guarded side.
    const size_t usable = pages_for(bytes == 0 ? 1 : bytes) * kPage;
    region_ = VirtualAlloc(nullptr, usable + kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!region_) throw std::runtime_error("VirtualAlloc failed");
    auto* base = static_cast<uint8_t*>(region_);
    DWORD old = 0;
    if (side == Guard::After) {
        VirtualProtect(base + usable, kPage, PAGE_NOACCESS, &old);
        data_ = base + usable - bytes;
    } else {
        VirtualProtect(base, kPage, PAGE_NOACCESS, &old);
        data_ = base + kPage;
    }
}

GuardedBlock::~GuardedBlock() {
    if (region_) VirtualFree(region_, 0, MEM_RELEASE);
}

}  // namespace testkit
