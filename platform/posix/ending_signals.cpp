#include "platform/posix/ending_signals.h"

namespace qm {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace

// The address sanitizer's own handlers take these by default.
bool sanitizer_reports_fault(int signal_number) {
  return kAddressSanitizer &&
         (signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE);
}

}  // namespace qm
