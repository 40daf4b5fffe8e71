// LibLock, the library's single lock: a critical section of the system, entered and left with the
// system's own calls, made inline wherever an export takes it. Only the critical section's
// documented recursion count is read, and only by the thread that holds it.
#pragma once
#include <cstdint>
#include <cstring>

// The two system calls, declared as the system's headers declare them, so that the code that takes
// the lock needs none of those headers.
struct _RTL_CRITICAL_SECTION;
extern "C" {
__declspec(dllimport) void __stdcall EnterCriticalSection(_RTL_CRITICAL_SECTION* section);
__declspec(dllimport) void __stdcall LeaveCriticalSection(_RTL_CRITICAL_SECTION* section);
}

namespace ryx {

// Created and deleted by the load notifications (host/library.cpp).
extern _RTL_CRITICAL_SECTION g_lib_lock;

// Where the critical section keeps how many times its owner holds it (checked against the
// system's layout in host/library.cpp).
constexpr size_t kRecursionCountOffset = 8;

// Holds LibLock (a re-entrant critical section) for its scope, or until release().
class LibLockGuard {
public:
    LibLockGuard() { EnterCriticalSection(&g_lib_lock); }
    ~LibLockGuard() { release(); }
    void release() {
        if (held_) {
            held_ = false;
            LeaveCriticalSection(&g_lib_lock);
        }
    }
    // How many times this thread holds LibLock, this guard included; while the guard holds it.
    int32_t depth() const {
        int32_t count;
        std::memcpy(&count, reinterpret_cast<const uint8_t*>(&g_lib_lock) + kRecursionCountOffset, sizeof count);
        return count;
    }
    LibLockGuard(const LibLockGuard&) = delete;
    LibLockGuard& operator=(const LibLockGuard&) = delete;

private:
    bool held_ = true;
};

}  // namespace ryx
