#pragma once
// Numbers of the messages that the loader thread sends to the main window
// through IMessageTarget::Send. All are sent synchronously.
#include <cstdint>

namespace ldk {

// wParam parts done, lParam parts in all (always 100).
constexpr uint32_t WM_PROGRESS = 1624;
// wParam and lParam 0: every file of the book is unpacked.
constexpr uint32_t WM_DONE = 1625;
// wParam 0, lParam the address of a zero-terminated UTF-8 caption text that
// lives only for the duration of the call.
constexpr uint32_t WM_CAPTION = 1626;

} // namespace ldk
