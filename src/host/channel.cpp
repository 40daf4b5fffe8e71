#include "host/channel.h"

#include <windows.h>

#include "host/library.h"
#include "ryxaop/interface.h"

namespace ryx {

namespace {

static_assert(kMsgTakeText == WM_USER + 4 && kMsgGetBuffer == WM_USER + 5 && kMsgRelease == WM_USER + 6,
              "the channel's messages follow WM_USER");

struct ErrorSite {
    int number;
    const wchar_t* what;
};

constexpr ErrorSite kErrorTexts[] = {
    {ErrInitParStrToFloat, L"StrRyxFloat=NIL"},
    {ErrInitParNoValues, L"TVal"},
    {ErrGetCompoLoadDB, L"LoadDB=nil"},
    {ErrGetCompoReadText, L"ReadPCharDB=nil"},
    {ErrGetCompoCloseDB, L"CloseDB=nil"},
    {ErrDonneCompoLoadDB, L"LoadDB=nil"},
    {ErrDonneCompoReadNum, L"ReadNumDB=nil"},
    {ErrDonneCompoCloseDB, L"CloseDB=nil"},
    {ErrMakeCompoLoadDB, L"LoadDB=nil"},
    {ErrMakeCompoReadNum, L"ReadNumDB=nil"},
    {ErrMakeCompoCloseDB, L"CloseDB=nil"},
    {ErrChangeCompoLoadDB, L"LoadDB=nil"},
    {ErrChangeCompoReadNum, L"ReadNumDB=nil"},  // also InfoCompo's ReadNumDB
    {ErrChangeCompoCloseDB, L"CloseDB=nil"},
    {ErrInfoCompoLoadDB, L"LoadDB=nil"},
    {ErrInfoCompoReadText, L"ReadPCharDB=nil"},
    {ErrInfoCompoCloseDB, L"CloseDB=nil"},
    {ErrInfoCompoFloatToStr, L"FloatToStrRyx=nil"},
};

}  // namespace

std::wstring error_text(int number) {
    for (const ErrorSite& site : kErrorTexts)
        if (site.number == number)
            return std::wstring(L"0101;RyxAop.dll; ") + site.what + L", error = " + std::to_wstring(number);
    return std::wstring();
}

void SendHostText(std::wstring_view text) {
    HWND wnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(lib().HostWnd));
    LRESULT answer = SendMessageW(wnd, kMsgGetBuffer, kBufferRequestChars, 0);
    wchar_t* buffer = reinterpret_cast<wchar_t*>(answer);
    // Without a buffer there is nowhere to write: the exchange ends here.
    if (!buffer) return;
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    SendMessageW(wnd, kMsgTakeText, reinterpret_cast<WPARAM>(buffer), 0);
    SendMessageW(wnd, kMsgRelease, reinterpret_cast<WPARAM>(buffer), 0);
}

void send_error(int number) { SendHostText(error_text(number)); }

}  // namespace ryx
