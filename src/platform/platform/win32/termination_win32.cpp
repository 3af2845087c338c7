// Requests to end on Windows: not written yet, so a Windows build stops here rather than ship untested code.
#include "platform/termination.h"

#error "A Windows port must provide on_termination_request: SetConsoleCtrlHandler (Ctrl+C, console closed) and \
WM_QUERYENDSESSION/WM_ENDSESSION on a hidden window (logout, shutdown), each handing the request to the \
interface thread with QMetaObject::invokeMethod."
