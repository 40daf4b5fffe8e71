#include "support/harness.h"

namespace testkit {

bool lock_is_free(hostkit::RyxAop& ryx) {
    struct Call {
        hostkit::api::SupImage sup;
        uint32_t handle;
        static DWORD WINAPI run(void* p) {
            auto* c = static_cast<Call*>(p);
            c->sup(&c->handle);
            return 0;
        }
    } call{ryx.SupImage, 0};
    HANDLE thread = CreateThread(nullptr, 0, &Call::run, &call, 0, nullptr);
    const bool done = thread && WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0;
    if (thread) CloseHandle(thread);
    return done;
}

}  // namespace testkit
