#include "host_window.h"

#include <cstdio>

#include "ryxaop/interface.h"

namespace hostkit {

namespace {
const wchar_t kClassName[] = L"RyxHostKitWindow";
constexpr size_t kBufferChars = ryx::kBufferRequestChars;
}  // namespace

HostWindow::HostWindow() : buffer_(kBufferChars, 0) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &HostWindow::proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        RegisterClassW(&wc);
        registered = true;
    }
    // The first window of a process connects it to Wine's desktop, which fails now and then while
    // several programs start at once; a later attempt succeeds.
    for (int attempt = 0; attempt < 100 && !hwnd_; ++attempt) {
        if (attempt) Sleep(50);
        hwnd_ = CreateWindowExW(0, kClassName, L"host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), this);
    }
    if (!hwnd_) fprintf(stderr, "host window: CreateWindowExW failed, error %lu\n", GetLastError());
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

HostWindow::~HostWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
}

void HostWindow::clear() {
    messages_.clear();
    texts_.clear();
}

LRESULT CALLBACK HostWindow::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg >= ryx::kMsgTakeText && msg <= ryx::kMsgRelease) {
        self->messages_.push_back({msg, wp, lp});
        if (msg == ryx::kMsgGetBuffer) {
            if (!self->gives_buffer_) return 0;
            std::fill(self->buffer_.begin(), self->buffer_.end(), L'\0');
            return reinterpret_cast<LRESULT>(self->buffer_.data());
        }
        if (msg == ryx::kMsgTakeText) {
            const wchar_t* text = reinterpret_cast<const wchar_t*>(wp);
            self->texts_.emplace_back(text ? text : L"");
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace hostkit
