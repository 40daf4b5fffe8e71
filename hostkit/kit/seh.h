// Calls a function and catches a structured exception raised inside it, as the host's own
// exception frames would: returns the exception code, or 0 when the call returned normally.
#pragma once
#include <cstdint>

namespace hostkit {

using SehBody = void (*)(void* context);
uint32_t call_catching_seh(SehBody body, void* context);

template <class F>
uint32_t catch_seh(F&& f) {
    return call_catching_seh([](void* c) { (*static_cast<F*>(c))(); }, &f);
}

}  // namespace hostkit
