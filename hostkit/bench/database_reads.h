// The database stand-in's own part of a catalogue export: the same LoadDB / ReadPCharDB /
// ReadNumDB / CloseDB calls in the same order as the export makes them, called directly.
#pragma once
#include <windows.h>

#include <cstdint>

namespace bench {

class DatabaseReads {
public:
    explicit DatabaseReads(HMODULE quenta);

    // What the catalogue text costs: the database loaded, every record's name read, closed.
    void catalogue();
    // What a component's numbers cost: loaded, one record's numeric fields read, closed.
    void model(int32_t record);

private:
    using LoadDB = int32_t(__stdcall*)(const wchar_t*, int32_t*);
    using ReadPCharDB = int32_t(__stdcall*)(int32_t, int32_t, void*);
    using ReadNumDB = int32_t(__stdcall*)(int32_t, double*, int32_t);
    using CloseDB = int32_t(__stdcall*)();
    LoadDB load_;
    ReadPCharDB read_text_;
    ReadNumDB read_numbers_;
    CloseDB close_;
};

}  // namespace bench
