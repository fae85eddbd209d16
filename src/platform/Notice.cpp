/*
 * Keeps one process-wide hook behind a mutex and sends each notice to it.
 */
#include "platform/Notice.h"

#include <cstdio>
#include <mutex>

namespace ldk {

namespace {
std::mutex NoticeLock;
TNoticeHook NoticeHook;
} // namespace

TNoticeHook SetNoticeHook(TNoticeHook hook) {
  std::lock_guard<std::mutex> guard(NoticeLock);
  std::swap(NoticeHook, hook);
  return hook;
}

void ShowNotice(const std::string& text) {
  TNoticeHook hook;
  {
    // Only the copy is made under the mutex, so a hook may itself call ShowNotice without
    // deadlock.
    std::lock_guard<std::mutex> guard(NoticeLock);
    hook = NoticeHook;
  }
  if (hook)
    hook(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace ldk
