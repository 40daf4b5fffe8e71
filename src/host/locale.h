// The user's regional settings, as far as the library's number texts need them.
#pragma once

namespace ryx {

// The decimal separator of the user's regional settings ('.' when none is set).
wchar_t decimal_separator();

}  // namespace ryx
