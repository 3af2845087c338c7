// The start-up sequence, its failure guard, the version check and closing.
#include "startup.h"

#include "core/activity_log.h"
#include "core/alerts.h"
#include "core/clock_check.h"
#include "core/documents.h"
#include "core/error_log.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "core/remote_documents.h"
#include "core/utility.h"
#include "gui/events_tab.h"
#include "gui/handlers.h"
#include "gui/schedule_tab.h"
#include "gui/settings_tab.h"
#include "gui/shell.h"
#include "gui/stored_settings.h"
#include "gui/ticker.h"
#include "platform/browser.h"
#include "platform/http.h"
#include "platform/message_box.h"
#include "platform/schedule_source.h"
#include "platform/speech.h"
#include "platform/speech_worker.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QIcon>
#include <QImageReader>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace tavrel {

namespace {

// The main window while its event loop runs.
RootWindow* running_window = nullptr;

class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename Body> decltype(auto) step(int number, const char* name, Body&& body) {
    return in_call("start-up step " + std::to_string(number) + ": " + name, std::forward<Body>(body));
}

// The window icon: the file must exist and be an ICO image.
QIcon read_window_icon() {
    const QString path = get_resource_path(Globals::application_icon);
    QImageReader reader(path, "ico");
    reader.setAutoDetectImageFormat(false);
    if (reader.read().isNull())
        throw StartupError("the window icon " + path.toStdString() + " is missing or is not an icon (" +
                           reader.errorString().toStdString() + ")");
    return QIcon(path);
}

struct Shell {
    RootWindow* root = nullptr;
    TabFrames tab_frames{};
};

// Steps 4 to 6: the window, its tab bar and the activity log, hidden until the event loop runs.
Shell build_shell() {
    Shell shell;
    shell.root = step(4, "main window", [] {
        auto* window = new RootWindow;
        window->setWindowTitle(Globals::application_name + QStringLiteral(" v") + Globals::application_version);
        window->setWindowIcon(read_window_icon());
        window->close_handler = [window] { on_close(window); };
        window->resize(500, 500);
        return window;
    });
    shell.tab_frames = step(5, "create_tab_frames", [&] { return create_tab_frames(shell.root); });
    step(6, "create_activity_log", [&] { Globals::activity_log = create_activity_log(shell.root); });
    // The native window is made now, unmapped: that takes tens of milliseconds, which would otherwise come
    // after the documents.
    shell.root->winId();
    return shell;
}

void run_startup() {
    // The four documents download side by side from here on, and the speech engine lists its voices meanwhile
    // (it takes seconds to start). Each step below still takes its document in its turn, so the version check
    // decides first and every failure is reported where its step comes.
    request_documents();
    start_listing_voices();
    // The window's shell is built while the documents arrive. It stays hidden, and a failure in it is reported
    // only when its steps come, after the documents' verdicts.
    Shell shell;
    std::exception_ptr shell_failure;
    try {
        shell = build_shell();
    } catch (...) {
        shell_failure = std::current_exception();
    }

    step(1, "check_for_updates", check_for_updates);

    const std::shared_ptr<const Schedule> schedule = step(2, "get_event_schedule", [] {
        auto fetched = fetch_event_schedule();
        if (!fetched)
            throw StartupError("the schedule document could not be obtained from " +
                               document_url(Document::schedule).toStdString());
        return fetched;
    });

    const RemoteSettings remote = step(3, "remote settings", [] {
        RemoteSettings settings = parse_remote_settings(fetch_document(Document::remote_settings).body);
        Globals::server_time_delay = settings.server_delay;
        return settings;
    });

    if (shell_failure)
        std::rethrow_exception(shell_failure);
    RootWindow* const root = shell.root;
    const TabFrames& tab_frames = shell.tab_frames;
    auto* ticker = new SecondTicker(root);
    const EventFrame events = step(7, "create_event_frame", [&] { return create_event_frame(tab_frames, 0); });
    const SettingsFrame settings =
        step(8, "create_settings_frame", [&] { return create_settings_frame(root, tab_frames, 1); });
    step(9, "create_schedule_frame", [&] { create_schedule_frame(tab_frames, 2, *schedule); });
    ObservableText* str_server_time = step(10, "create_footer", [&] {
        return create_footer(root, events.event_data_left, events.event_data_right, settings);
    });
    step(11, "set_settings", [&] {
        set_settings(events.event_data_left, events.event_data_right, settings, root);
    });
    step(12, "start-up lines", [&] {
        add_activity(QStringLiteral("Check the corresponding boxes to enable tracking of events."), 0,
                     QStringLiteral("blue"));
        add_activity(QStringLiteral("Sound Alerts can be enabled or disabled entirely in the settings tab."), 0,
                     QStringLiteral("blue"));
        add_activity(QStringLiteral("If there is any problem, please contact me on Discord: Pelmor#0001"), 0,
                     QStringLiteral("blue"));
        if (const auto disclaimer = disclaimer_line(remote))
            add_activity(QString::fromStdString(*disclaimer), 0, QStringLiteral("purple"));
        // Every countdown and alert follows the computer's clock: say so when it is well off the host's.
        if (const std::optional<Duration> off = schedule_clock_difference())
            add_activity(QString::fromStdString(clock_warning_text(*off)), 0, QStringLiteral("red"));
    });
    // The first run of each refresh lies inside the guard; from the next whole second on the ticker runs them,
    // in this order.
    step(13, "update_event_frame", [&] {
        update_event_frame(events.event_data_left, events.event_data_right, events.str_next_events, settings);
        ticker->add("events refresh", [events, settings] {
            update_event_frame(events.event_data_left, events.event_data_right, events.str_next_events, settings);
        });
    });
    step(14, "update_footer", [&] {
        update_footer(str_server_time);
        ticker->add("server clock refresh", [str_server_time] { update_footer(str_server_time); });
    });
    // The voice name and volume are read here, on the interface thread, and handed to the worker.
    step(15, "speak_messages", [&] { start_speech_worker(settings.voice_selected->text(), Globals::volume.load()); });
    step(16, "event loop", [&] {
        running_window = root;
        root->show();
        QApplication::exec();
        running_window = nullptr;
    });
}

// A request to end (SIGTERM, SIGINT, SIGHUP) arrives on this pipe and is handled on the interface thread.
int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

// Ends the program through its close path when asked to by a signal. Before the window runs, nothing is there
// to close or keep: start-up simply ends.
void close_on_signals() {
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (running_window)
            run_handler("close request", [] { on_close(running_window); });
        else
            end_process(0);
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

void check_for_updates() {
    if (parse_version_text(fetch_document(Document::version).text()) == Globals::application_version)
        return;
    message_boxes().information(QStringLiteral("Update Available"),
                                QStringLiteral("There has been an update to the app.\n"
                                               "Please download the latest version.\n\n"
                                               "By clicking OK you will be redirected to my website.\n\n") +
                                    Globals::website);
    browser().open(Globals::website);
    end_process(0);
}

void on_close(RootWindow* root) {
    add_activity(QStringLiteral("Closing ") + Globals::application_name + QStringLiteral("..."));
    root->hide();
    QApplication::quit();
}

void main() {
    close_on_signals();
    try {
        in_call("main", run_startup);
    } catch (...) {
        // A record that could not be written is no orderly end: standard error has it, and the status says so.
        if (!write_error_record(error_log_file, format_error_record(clock::now(), "An error occurred:",
                                                                    describe_failure(std::current_exception()))))
            end_process(1);
    }
    end_process(0);
}

void end_process(int status) {
    // Announcers still posting are waited for, briefly: they only read tick states and post texts.
    wait_for_announcers(std::chrono::seconds{5});
    std::cout.flush();
    std::cerr.flush();
    // Our own streams only: flushing every stream would wait on the lock of a stream that a library thread
    // holds while it blocks (the speech engine's connection does).
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace tavrel
