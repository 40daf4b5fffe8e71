// The four exports that fill a component's parameter zone from its model, called through one
// switch: creation, model change, re-opening and model change in the current language.
#pragma once
#include <cstdint>

#include "model/records.h"
#include "ryxaop_api.h"

namespace testkit {

enum class Refresh { Make, Change, Open, NumChg };

const char* refresh_name(Refresh how);

struct RefreshCall {
    uint32_t unread = 0;  // the first parameter, not read
    uint16_t num = 0;     // NumCompo
    uint16_t third = 0;   // ChangeCompo's and NumChgCompo's third parameter
    hostkit::Arr tabcompo = nullptr;
    hostkit::Arr tablib = nullptr;
    hostkit::Arr tabsimul = nullptr;
    ryx::TZonePar* zone = nullptr;  // MakeCompo's
    uint16_t lang = 9;              // all but NumChgCompo
    uint32_t flag = 1;              // NumChgCompo's Boolean, not read
    int32_t unread_numbers = 0;     // NumChgCompo's last two parameters, not read
};

// The export's result.
uint8_t refresh(const hostkit::RyxAop& ryx, Refresh how, const RefreshCall& c);

}  // namespace testkit
