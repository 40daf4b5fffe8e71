// What the test process holds that a leak would make grow: its live GDI objects and its private
// (committed, unshared) memory.
#pragma once
#include <cstddef>

namespace testkit {

// The count of GDI objects alive in this process, stock objects included; -1 when neither way of
// counting works here.
long gdi_object_count();

// The bytes of private memory in use by this process.
size_t private_bytes();

}  // namespace testkit
