// What most tests stand on: the host kit's set-up (RyxAop.dll loaded, the host window, the two
// companion stand-ins or one of their variants in the library table, the handshake, model
// databases written into a folder of the test's own), under the tests' names.
#pragma once
#include <windows.h>

#include "delphi_array.h"
#include "host_setup.h"
#include "host_window.h"
#include "lib_table.h"
#include "model/records.h"
#include "model_database.h"
#include "ryxaop_api.h"

namespace testkit {

using Harness = hostkit::HostSetup;
using hostkit::database_xml;
using hostkit::Model;
using hostkit::typical_model;

// Whether another thread takes the library's lock (through SupImage of a null handle) at once.
bool lock_is_free(hostkit::RyxAop& ryx);

}  // namespace testkit
