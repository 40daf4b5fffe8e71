// Runs ryxhost.exe from the test's folder with its standard output and error into one pipe.
#pragma once
#include <cstdint>
#include <string>

namespace testkit {

struct ProgramRun {
    std::string out;     // standard output and error, as written
    uint32_t exit_code;  // 999 when the program did not start, 997 when it outlasted the limit and was stopped
};

ProgramRun run_ryxhost(const std::wstring& args, uint32_t limit_ms = 60000);

}  // namespace testkit
