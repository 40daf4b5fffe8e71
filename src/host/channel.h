// The host message channel: an error text is written into a buffer that the host window hands out
// (message 1029) and then announced (1028) and released (1030).
#pragma once
#include <string>
#include <string_view>

namespace ryx {

// Error numbers, named for the call site that sends them.
enum ErrorNumber : int {
    ErrInitParStrToFloat = 4,
    ErrInitParNoValues = 5,
    ErrGetCompoLoadDB = 50,
    ErrGetCompoReadText = 51,
    ErrGetCompoCloseDB = 52,
    ErrDonneCompoLoadDB = 53,
    ErrDonneCompoReadNum = 54,
    ErrDonneCompoCloseDB = 55,
    ErrMakeCompoLoadDB = 56,
    ErrMakeCompoReadNum = 57,
    ErrMakeCompoCloseDB = 58,
    ErrChangeCompoLoadDB = 59,
    ErrChangeCompoReadNum = 60,
    ErrChangeCompoCloseDB = 61,
    ErrInfoCompoLoadDB = 62,
    ErrInfoCompoReadText = 63,
    ErrInfoCompoReadNum = 60,
    ErrInfoCompoCloseDB = 64,
    ErrInfoCompoFloatToStr = 100,
};

// "0101;RyxAop.dll; " + what failed + ", error = " + number; empty for an unknown number.
std::wstring error_text(int number);

void SendHostText(std::wstring_view text);
void send_error(int number);

}  // namespace ryx
