// A child that ends with its parent, on Linux: the kernel sends it SIGKILL when the parent thread that started it
// ends. Elsewhere the end of the child's standard input, which the parent held open, ends it.
#include "platform/child_process.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <signal.h>
#include <unistd.h>

namespace tavrel {

void end_with_parent() {
#if defined(__linux__)
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the request took effect.
    if (::getppid() != parent)
        ::_exit(0);
#endif
}

} // namespace tavrel
