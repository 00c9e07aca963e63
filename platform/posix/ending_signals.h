// The signals whose default action ends the process, in one place for the
// installer's emergency restore and the interpreter's removal of its
// temporary file: both must see every way the process can be ended that a
// handler can still act on.
#pragma once

#include <signal.h>

namespace qm {

// Asked to stop from outside: the installer ends the run in order.
inline constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
// The faults of the program itself.
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// A write to a pipe without a reader, and one beyond the file-size limit:
// the installer ignores them, so that a lost standard output never ends the
// run.
inline constexpr int kWriteLimitSignals[] = {SIGPIPE, SIGXFSZ};
// Every other signal whose default action ends the process, besides the
// real-time ones (SIGRTMIN to SIGRTMAX, not constants).
inline constexpr int kOtherEndingSignals[] = {SIGUSR1, SIGUSR2,   SIGALRM, SIGXCPU,
                                              SIGTRAP, SIGVTALRM, SIGPROF, SIGSYS,
                                              SIGPWR,  SIGSTKFLT, SIGIO};

// Calls `f` with each signal of kOtherEndingSignals and each real-time one.
template <typename F>
void for_each_other_ending_signal(F f) {
  for (int signal_number : kOtherEndingSignals) f(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) f(signal_number);
}

// True for the faults that the address sanitizer reports itself, in a build
// made with it: a handler of ours would take its place and hide the report,
// so there the program's own handler steps aside.
bool sanitizer_reports_fault(int signal_number);

}  // namespace qm
