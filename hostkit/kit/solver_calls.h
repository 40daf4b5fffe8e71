// CalCompo as a host's solver calls it, with its 23 arguments named once: the arrays and
// variables of one op-amp's call. What the library does not read travels as 0 or null unless a
// caller sets it.
#pragma once
#include <cstdint>

#include "ryxaop_api.h"

namespace hostkit {

struct CalCompoCall {
    uint16_t mode;  // ryx::CalOperation
    Arr tabcompo;
    Arr tabrcompo;
    uint16_t lang;
    Arr tablib;
    int32_t num_rcompo;  // the own record
    Arr tabxmem;
    Arr tabsource;
    Ext* val_source;
    Arr tabx;
    int32_t num_x;  // the own record's place in the value arrays
    Arr tabprev;
    Arr tabtemp;
    Ext temp_amb_C;
    Ext delta_t_s;
    wchar_t* mes_text;
    int32_t mes_len;
    int16_t* cal_state;
    uint32_t boolean = 0;  // not read
    Arr unread_arrays = nullptr;
    Arr tabsimul = nullptr;
};

inline uint8_t cal_compo(const RyxAop& ryx, const CalCompoCall& c) {
    return ryx.CalCompo(c.mode, c.tabcompo, c.tabrcompo, c.lang, c.tablib, c.num_rcompo, c.tabxmem, c.tabsource,
                        c.val_source, c.tabx, c.num_x, c.tabprev, c.tabtemp, 0, c.temp_amb_C, c.delta_t_s, c.boolean,
                        c.mes_text, c.mes_len, c.unread_arrays, c.cal_state, c.tabsimul, 0);
}

}  // namespace hostkit
