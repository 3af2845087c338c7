# The platform layer's sources, listed for each system in this one place: src/platform/CMakeLists.txt builds the
# layer from the lists of the system it builds for, and the Windows window list's own build (tests/win32/, through
# MinGW-w64 and without Qt) takes the window list's. Paths are absolute, so that either can use them.
set(tavrel_platform_dir ${CMAKE_CURRENT_LIST_DIR}/platform)

# Every system's, on Qt.
set(TAVREL_PLATFORM_SOURCES
    ${tavrel_platform_dir}/facilities.cpp ${tavrel_platform_dir}/facilities.h
    ${tavrel_platform_dir}/failure_description.cpp ${tavrel_platform_dir}/failure_description.h
    ${tavrel_platform_dir}/http.cpp ${tavrel_platform_dir}/http.h
    ${tavrel_platform_dir}/memory.cpp ${tavrel_platform_dir}/memory.h
    ${tavrel_platform_dir}/schedule_source.cpp ${tavrel_platform_dir}/schedule_source.h
    ${tavrel_platform_dir}/message_box.cpp ${tavrel_platform_dir}/message_box.h
    ${tavrel_platform_dir}/browser.cpp ${tavrel_platform_dir}/browser.h
    ${tavrel_platform_dir}/speech.cpp ${tavrel_platform_dir}/speech.h
    ${tavrel_platform_dir}/speech_engine.h ${tavrel_platform_dir}/qt_speech_engine.cpp
    ${tavrel_platform_dir}/speech_host.cpp ${tavrel_platform_dir}/speech_host.h
    ${tavrel_platform_dir}/speech_host_serve.cpp ${tavrel_platform_dir}/speech_host_serve.h
    ${tavrel_platform_dir}/child_process.h
    ${tavrel_platform_dir}/blocking_call_thread.cpp ${tavrel_platform_dir}/blocking_call_thread.h
    ${tavrel_platform_dir}/speech_worker.cpp ${tavrel_platform_dir}/speech_worker.h
    ${tavrel_platform_dir}/notifier.h ${tavrel_platform_dir}/desktop_notifier.cpp
    ${tavrel_platform_dir}/desktop_notifier.h
    ${tavrel_platform_dir}/termination.h
    ${tavrel_platform_dir}/standard_output.cpp ${tavrel_platform_dir}/standard_output.h
    ${tavrel_platform_dir}/tray_icon.cpp ${tavrel_platform_dir}/tray_icon.h
    ${tavrel_platform_dir}/notification_area.h
    ${tavrel_platform_dir}/popup_window.cpp ${tavrel_platform_dir}/popup_window.h
)

# The desktop's window list, every system's part: plain C++, no Qt.
set(TAVREL_WINDOW_LIST_SOURCES ${tavrel_platform_dir}/client_windows.cpp ${tavrel_platform_dir}/client_windows.h)

# Windows. The window list is plain Win32 (no Qt); requests to end, children that end with the program and
# desktop notifications are not written yet and stop a Windows build with the reason.
set(TAVREL_WIN32_WINDOW_LIST_SOURCES ${tavrel_platform_dir}/win32/window_list_win32.cpp)
set(TAVREL_WIN32_SOURCES
    ${TAVREL_WIN32_WINDOW_LIST_SOURCES}
    ${tavrel_platform_dir}/win32/termination_win32.cpp
    ${tavrel_platform_dir}/win32/child_process_win32.cpp
    ${tavrel_platform_dir}/win32/notifier_win32.cpp
    ${tavrel_platform_dir}/win32/notification_area_win32.cpp
)

# POSIX systems: requests to end (signals) and children that end with the program.
set(TAVREL_POSIX_SOURCES
    ${tavrel_platform_dir}/posix/termination_posix.cpp
    ${tavrel_platform_dir}/posix/child_process_posix.cpp
)

# Linux and the other free desktops, beside the POSIX sources: the X11 window list (xcb, xcb-ewmh), and desktop
# notifications and whether there is a notification area for the tray icon through the freedesktop services on the
# session bus (Qt D-Bus).
set(TAVREL_X11_SOURCES
    ${tavrel_platform_dir}/x11/window_list_x11.cpp
    ${tavrel_platform_dir}/x11/x11_desktop.cpp ${tavrel_platform_dir}/x11/x11_desktop.h
    ${tavrel_platform_dir}/dbus/notifier_dbus.cpp
    ${tavrel_platform_dir}/dbus/notification_area_dbus.cpp
)

# The system the build is for, and its sources: "win32", "x11" (Linux and the other X11 desktops) or "posix"
# (macOS: requests to end and children only so far).
if(WIN32)
    set(TAVREL_SYSTEM win32)
    set(TAVREL_SYSTEM_SOURCES ${TAVREL_WIN32_SOURCES})
elseif(UNIX AND NOT APPLE)
    set(TAVREL_SYSTEM x11)
    set(TAVREL_SYSTEM_SOURCES ${TAVREL_POSIX_SOURCES} ${TAVREL_X11_SOURCES})
elseif(UNIX)
    set(TAVREL_SYSTEM posix)
    set(TAVREL_SYSTEM_SOURCES ${TAVREL_POSIX_SOURCES})
endif()
