// A message-only window that plays the host's side of the message channel: it hands out a text
// buffer for message 1029 and records every message of the channel, with the text of each 1028.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace hostkit {

struct ChannelMessage {
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
};

class HostWindow {
public:
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    uint32_t handle() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd_)); }
    // When false, message 1029 answers 0 (no buffer).
    void set_gives_buffer(bool gives) { gives_buffer_ = gives; }
    void clear();

    const std::vector<ChannelMessage>& messages() const { return messages_; }
    // The texts taken with message 1028, in order.
    const std::vector<std::wstring>& texts() const { return texts_; }
    wchar_t* buffer() { return buffer_.data(); }

private:
    static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
    HWND hwnd_ = nullptr;
    bool gives_buffer_ = true;
    std::vector<wchar_t> buffer_;
    std::vector<ChannelMessage> messages_;
    std::vector<std::wstring> texts_;
};

}  // namespace hostkit
