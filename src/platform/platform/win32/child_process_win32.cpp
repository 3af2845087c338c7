// A child that ends with its parent, on Windows: not written yet, so a Windows build stops here rather than ship
// untested code.
#include "platform/child_process.h"

#error "A Windows port must provide end_with_parent: put the child in a job object of the parent's with \
JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE (or have the parent assign it at start), so that it ends when the parent does."
