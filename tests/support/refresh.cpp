#include "support/refresh.h"

namespace testkit {

const char* refresh_name(Refresh how) {
    switch (how) {
        case Refresh::Make: return "MakeCompo";
        case Refresh::Change: return "ChangeCompo";
        case Refresh::Open: return "OpenCompo";
        case Refresh::NumChg: return "NumChgCompo";
    }
    return "?";
}

uint8_t refresh(const hostkit::RyxAop& ryx, Refresh how, const RefreshCall& c) {
    switch (how) {
        case Refresh::Make: return ryx.MakeCompo(c.unread, c.num, c.tabcompo, c.tablib, c.tabsimul, c.zone, c.lang);
        case Refresh::Change:
            return ryx.ChangeCompo(c.unread, c.num, c.third, c.tabcompo, c.tablib, c.tabsimul, c.lang);
        case Refresh::Open: return ryx.OpenCompo(c.unread, c.num, c.tabcompo, c.tablib, c.tabsimul, c.lang);
        case Refresh::NumChg:
            return ryx.NumChgCompo(c.unread, c.num, c.third, c.tabcompo, c.tablib, c.tabsimul, c.flag,
                                   c.unread_numbers, c.unread_numbers);
    }
    return 0xFF;
}

}  // namespace testkit
