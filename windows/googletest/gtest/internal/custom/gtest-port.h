// GoogleTest's thread start signal for the Windows build. GCC's win32
// thread model, which keeps the program off winpthreads, has no std::mutex
// nor std::condition_variable, which GoogleTest's own Notification needs;
// this one waits on a Win32 event instead.
#ifndef PLANE_GTEST_CUSTOM_PORT_H_
#define PLANE_GTEST_CUSTOM_PORT_H_

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

// Notify() releases every thread blocked in WaitForNotification(), and all
// that call it later.
class Notification {
 public:
  Notification() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  ~Notification() { CloseHandle(event_); }

  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace testing::internal

#endif  // PLANE_GTEST_CUSTOM_PORT_H_
