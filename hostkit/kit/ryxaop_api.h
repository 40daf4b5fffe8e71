// The 21 exports of RyxAop.dll as the host calls them (stdcall), and a loader that finds them by
// name. `Arr` is the address of a host dynamic-array variable; `Ext` an 80-bit value by value.
#pragma once
#include <windows.h>

#include <cstdint>

namespace hostkit {

using Arr = void**;
using Ext = long double;

namespace api {
using PElectro = void(__stdcall*)(uint32_t app, uint32_t wnd, uint16_t lang, Arr tablib, const wchar_t*);
using Identity = void(__stdcall*)(uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t, uint8_t*, int32_t,
                                  uint8_t*, int32_t);
using GetTypOp = uint16_t(__stdcall*)();
using GetValCompo = void(__stdcall*)(wchar_t*, int32_t, int32_t, uint16_t lang);
using GetCompo = void(__stdcall*)(wchar_t* list, int32_t len, uint16_t lang, uint16_t);
using PointCompo = void(__stdcall*)(void* compo);
using ImagCompo = void(__stdcall*)(int32_t, uint32_t* himage, uint16_t);
using SupImage = void(__stdcall*)(uint32_t* himage);
using AreaCompo = int32_t(__stdcall*)(uint32_t, void* compo, Arr tablib, Arr tabsimul);
using RInCompo = int32_t(__stdcall*)(uint32_t, void* compo, Arr tablib, Arr tabsimul);
using MakeCompo = uint8_t(__stdcall*)(uint32_t, uint16_t num, Arr tabcompo, Arr tablib, Arr tabsimul, void* zone,
                                      uint16_t lang);
using ChangeCompo = uint8_t(__stdcall*)(uint32_t, uint16_t num, uint16_t, Arr tabcompo, Arr tablib, Arr tabsimul,
                                        uint16_t lang);
using NumChgCompo = uint8_t(__stdcall*)(uint32_t, uint16_t num, uint16_t, Arr tabcompo, Arr tablib, Arr tabsimul,
                                        uint32_t boolean, int32_t, int32_t);
using OpenCompo = uint8_t(__stdcall*)(uint32_t, uint16_t num, Arr tabcompo, Arr tablib, Arr tabsimul, uint16_t lang);
using DonneCompo = void(__stdcall*)(uint32_t* himage, void* compo, uint32_t with_symbol);
using CtlValCompo = void(__stdcall*)(wchar_t* text, int32_t len, int32_t, uint16_t lang, Arr tabcompo, uint16_t,
                                     uint16_t);
using InfoCompo = void(__stdcall*)(uint32_t, uint16_t num, uint16_t, Arr tabcompo, Arr tablib, Arr tabsimul,
                                   wchar_t* text, int32_t len, uint16_t lang);
using InitParCompo = uint8_t(__stdcall*)(uint32_t, uint16_t num, uint16_t* ind_rcompo, Arr tabcompo, Arr tabrcompo,
                                         Arr tablib, uint16_t* nb_rang, Arr tabsimul, uint16_t lang, void* tval,
                                         uint32_t use_tval);
using CalCompo = uint8_t(__stdcall*)(uint16_t mode, Arr tabcompo, Arr tabrcompo, uint16_t lang, Arr tablib,
                                     int32_t num_rcompo, Arr tabxmem, Arr tabsource, Ext* val_source, Arr tabx,
                                     int32_t num_x, Arr tabprev, Arr tabtemp, Ext, Ext temp_amb, Ext delta_t,
                                     uint32_t boolean, wchar_t* mes_text, int32_t mes_len, Arr, int16_t* cal_state,
                                     Arr, int32_t);
using CalOpera = uint8_t(__stdcall*)(Arr tabcompo, Arr tabrcompo, Arr tabx, Arr tabxmem, uint16_t lang, Arr tablib,
                                     int32_t num_rcompo, int32_t, void* compo_op, int32_t num_x, int32_t, Ext, Ext,
                                     Ext delta_t, const wchar_t*, Arr, Arr, Arr);
using PrintCompo = uint8_t(__stdcall*)(Arr, wchar_t* line, int32_t len, int32_t line_num, uint16_t lang, Arr tablib,
                                       Ext* code1, Ext* code2, uint8_t* end_list, uint16_t);
}  // namespace api

// Boolean parameters travel in a 4-byte slot whose upper bytes the library must ignore; the host
// kit passes them as 32-bit values so that tests can put garbage there.
constexpr uint32_t kTrueWithGarbage = 0xA5A5A501u;
constexpr uint32_t kFalseWithGarbage = 0xA5A5A500u;

struct RyxAop {
    HMODULE module = nullptr;
#define RYX_EXPORTS(X)                                                                                              \
    X(PElectro) X(Identity) X(GetTypOp) X(GetValCompo) X(GetCompo) X(PointCompo) X(ImagCompo) X(SupImage)          \
    X(AreaCompo) X(RInCompo) X(MakeCompo) X(ChangeCompo) X(NumChgCompo) X(OpenCompo) X(DonneCompo) X(CtlValCompo) \
    X(InfoCompo) X(InitParCompo) X(CalCompo) X(CalOpera) X(PrintCompo)
#define RYX_FIELD(name) api::name name = nullptr;
    RYX_EXPORTS(RYX_FIELD)
#undef RYX_FIELD

    // Loads the library (by path or from the program's folder) and finds every export it has.
    explicit RyxAop(const wchar_t* path = L"RyxAop.dll") {
        module = LoadLibraryW(path);
        if (!module) return;
#define RYX_FIND(name) name = reinterpret_cast<api::name>(reinterpret_cast<void*>(GetProcAddress(module, #name)));
        RYX_EXPORTS(RYX_FIND)
#undef RYX_FIND
    }
};

}  // namespace hostkit
