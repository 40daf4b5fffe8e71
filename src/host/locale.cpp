#include "host/locale.h"

#include <windows.h>

namespace ryx {

wchar_t decimal_separator() {
    wchar_t sep[8] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8) > 0 && sep[0] != 0) return sep[0];
    return L'.';
}

}  // namespace ryx
