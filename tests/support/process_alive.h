// Whether a process id still names a running process, for tests that check a process was ended.
#pragma once

namespace rivanto::testing {

// False once the process has ended, even before anyone collects its exit status (a Linux zombie
// counts as ended: nothing of it runs any more).
bool processRunning(unsigned long pid);

} // namespace rivanto::testing
