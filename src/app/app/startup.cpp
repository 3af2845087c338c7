// The start-up sequence, its failure guard, the version check and closing.
#include "startup.h"

#include "app/prefetched_documents.h"
#include "core/activity_log.h"
#include "core/clock_check.h"
#include "core/documents.h"
#include "core/error_log.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "core/remote_documents.h"
#include "core/utility.h"
#include "gui/client_control.h"
#include "gui/events_tab.h"
#include "gui/footer.h"
#include "gui/handlers.h"
#include "gui/schedule_tab.h"
#include "gui/settings_tab.h"
#include "gui/stored_settings.h"
#include "gui/ticker.h"
#include "gui/window.h"
#include "platform/browser.h"
#include "platform/facilities.h"
#include "platform/failure_description.h"
#include "platform/http.h"
#include "platform/message_box.h"
#include "platform/notifier.h"
#include "platform/schedule_source.h"
#include "platform/speech.h"
#include "platform/termination.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>

namespace tavrel {

namespace {

class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown at the next step once the system has asked the program to end during start-up.
class StartupEnded : public std::runtime_error {
public:
    StartupEnded() : std::runtime_error("the program was asked to end") {}
};

// What start-up has been told while it runs: the main window once its event loop runs, a request to end, and a
// failure found in the background (the speech engine cannot list its voices).
struct Run {
    RootWindow* window = nullptr;
    bool ending = false;
    std::exception_ptr failure;

    // Called between steps: a failure or a request to end that came meanwhile ends start-up here.
    void check() const {
        if (failure)
            std::rethrow_exception(failure);
        if (ending)
            throw StartupEnded();
    }
};
Run run_state;

template <typename Body> decltype(auto) step(int number, const char* name, Body&& body) {
    run_state.check();
    return in_call("start-up step " + std::to_string(number) + ": " + name, std::forward<Body>(body));
}

// Ends every event loop, also a nested one (a box, a download's wait), so that start-up or the window's loop
// returns and the program ends through its one way out.
void leave_event_loops() { QCoreApplication::exit(0); }

} // namespace

QIcon read_window_icon() {
    // The file must exist and be an ICO image; the icon then holds each of its frames, so that the desktop finds
    // one drawn for the size it shows, at scale 1 or 2.
    const QString path = get_resource_path(Globals::application_icon);
    QImageReader reader(path, "ico");
    reader.setAutoDetectImageFormat(false);
    if (reader.read().isNull())
        throw StartupError("the window icon " + path.toStdString() + " is missing or is not an icon (" +
                           reader.errorString().toStdString() + ")");
    return QIcon(path);
}

namespace {

// The speech engine lists its voices in the background. Should no engine be able to, start-up fails, also once
// the window is up: the failure is recorded as start-up's.
void watch_speech(Speech& speech) {
    const auto fail = [](const QString& why) {
        try {
            in_call("start-up step 8: create_settings_frame", [&] {
                throw StartupError("the text-to-speech engine cannot list its voices: " + why.toStdString());
            });
        } catch (...) {
            run_state.failure = std::current_exception();
        }
        leave_event_loops();
    };
    if (speech.state() == Speech::State::failed)
        fail(speech.failure());
    else
        QObject::connect(&speech, &Speech::listing_failed, &speech, fail);
}

// The speech worker's reports go to the activity log after the start-up lines: those that came before now, the
// rest as they come.
void report_speech_trouble(Speech& speech) {
    const auto report = [](const QString& line) { add_activity(line, 0, QStringLiteral("red")); };
    for (const QString& line : speech.reports())
        report(line);
    QObject::connect(&speech, &Speech::reported, Globals::activity_log,
                     [report](const QString& line) { run_handler("speech report", [&] { report(line); }); });
    QObject::connect(&speech, &Speech::recovered, Globals::activity_log, [](const QString& line) {
        run_handler("speech report", [&] { add_activity(line); });
    });
}

// A box closed because the program was asked to end was not closed by OK: the website then stays shut.
class UnlessEnding final : public Browser {
public:
    explicit UnlessEnding(Browser& browser) : browser_(browser) {}
    void open(const QString& address) override {
        if (!run_state.ending)
            browser_.open(address);
    }

private:
    Browser& browser_;
};

// The start-up sequence: run() takes the steps in order, each a member; what one step makes for later ones is
// kept here.
class Startup final {
public:
    explicit Startup(const Facilities& platform)
        : platform_(platform), documents_(platform.http), schedule_source_(documents_, platform.boxes) {}

    void run() {
        request_documents_and_build_shell();
        if (!check_version())
            return;
        fetch_schedule();
        read_remote_settings();
        build_tabs();
        build_footer_and_apply_settings();
        add_startup_lines();
        start_refreshes();
        start_speaking();
        run_window();
        // The loop ended because of a failure found in the background.
        run_state.check();
    }

private:
    void request_documents_and_build_shell();
    void build_shell();
    bool check_version();
    void fetch_schedule();
    void read_remote_settings();
    void build_tabs();
    void build_footer_and_apply_settings();
    void add_startup_lines();
    void start_refreshes();
    void start_speaking();
    void run_window();

    const Facilities& platform_;
    PrefetchedDocuments documents_;
    HttpScheduleSource schedule_source_;
    RootWindow* root_ = nullptr;
    TabFrames tab_frames_{};
    std::exception_ptr shell_failure_;
    std::shared_ptr<const Schedule> schedule_;
    RemoteSettings remote_;
    SecondTicker* ticker_ = nullptr;
    EventFrame events_;
    SettingsFrame settings_;
    ObservableText* server_time_ = nullptr;
};

void Startup::request_documents_and_build_shell() {
    // The four documents download side by side from here on, while the speech engine, started with the program,
    // lists its voices. Each step below still takes its document in its turn, so the version check decides first
    // and every failure is reported where its step comes.
    documents_.request_all();
    watch_speech(platform_.speech);
    // The window's shell is built while the documents arrive. It stays hidden, and a failure in it is reported
    // only when its steps come, after the documents' verdicts.
    try {
        build_shell();
    } catch (...) {
        shell_failure_ = std::current_exception();
    }
}

// Steps 4 to 6: the window, its tab bar and the activity log, hidden until the event loop runs.
void Startup::build_shell() {
    root_ = step(4, "main window", [] {
        auto* window = new RootWindow;
        window->setWindowTitle(Globals::application_name + QStringLiteral(" v") + Globals::application_version);
        window->setWindowIcon(read_window_icon());
        window->close_handler = [window] { on_close(window); };
        window->resize(500, 500);
        return window;
    });
    tab_frames_ = step(5, "create_tab_frames", [&] { return create_tab_frames(root_); });
    step(6, "create_activity_log", [&] { Globals::activity_log = create_activity_log(root_); });
    // The native window is made now, unmapped: that takes tens of milliseconds, which would otherwise come
    // after the documents.
    root_->winId();
}

bool Startup::check_version() {
    UnlessEnding update_browser(platform_.browser);
    return step(1, "check_for_updates", [&] { return check_for_updates(documents_, platform_.boxes, update_browser); });
}

void Startup::fetch_schedule() {
    schedule_ = step(2, "get_event_schedule", [&] {
        auto fetched = EventsTZ::get_event_schedule(schedule_source_);
        if (!fetched)
            throw StartupError("the schedule document could not be obtained from " +
                               document_url(Document::schedule).toStdString());
        return fetched;
    });
}

void Startup::read_remote_settings() {
    remote_ = step(3, "remote settings", [&] {
        RemoteSettings settings = parse_remote_settings(documents_.fetch(Document::remote_settings).body);
        Globals::server_time_delay = settings.server_delay;
        return settings;
    });
}

// Steps 7 to 9 in the shell of steps 4 to 6, whose failure is reported first.
void Startup::build_tabs() {
    if (shell_failure_)
        std::rethrow_exception(shell_failure_);
    ticker_ = new SecondTicker(root_);
    events_ = step(7, "create_event_frame", [&] { return create_event_frame(documents_, tab_frames_, 0); });
    settings_ =
        step(8, "create_settings_frame", [&] { return create_settings_frame(platform_, root_, tab_frames_, 1); });
    step(9, "create_schedule_frame", [&] { create_schedule_frame(tab_frames_, 2, *schedule_); });
}

void Startup::build_footer_and_apply_settings() {
    server_time_ = step(10, "create_footer", [&] {
        return create_footer(platform_, root_, events_.event_data_left, events_.event_data_right, settings_);
    });
    step(11, "set_settings",
         [&] { set_settings(platform_.output, events_.event_data_left, events_.event_data_right, settings_, root_); });
}

void Startup::add_startup_lines() {
    step(12, "start-up lines", [&] {
        add_activity(QStringLiteral("Check the corresponding boxes to enable tracking of events."), 0,
                     QStringLiteral("blue"));
        add_activity(QStringLiteral("Sound Alerts can be enabled or disabled entirely in the settings tab."), 0,
                     QStringLiteral("blue"));
        add_activity(QStringLiteral("If there is any problem, please contact me on Discord: Pelmor#0001"), 0,
                     QStringLiteral("blue"));
        if (const auto disclaimer = disclaimer_line(remote_))
            add_activity(QString::fromStdString(*disclaimer), 0, QStringLiteral("purple"));
        // Every countdown and alert follows the computer's clock: say so when it is well off the host's.
        if (const std::optional<Duration> off = schedule_source_.clock_difference())
            add_activity(QString::fromStdString(clock_warning_text(*off)), 0, QStringLiteral("red"));
        report_speech_trouble(platform_.speech);
        notify_unspoken_alerts(platform_.speech, platform_.notifier);
    });
}

// The first run of each refresh lies inside the guard; from the next whole second on the ticker runs them, in this
// order.
void Startup::start_refreshes() {
    step(13, "update_event_frame", [&] {
        update_event_frame(events_.event_data_left, events_.event_data_right, events_.str_next_events, settings_);
        ticker_->add("events refresh", [events = events_, settings = settings_] {
            update_event_frame(events.event_data_left, events.event_data_right, events.str_next_events, settings);
        });
    });
    step(14, "update_footer", [&] {
        update_footer(server_time_);
        ticker_->add("server clock refresh", [server_time = server_time_] { update_footer(server_time); });
    });
}

// The voice name and volume are read here, on the interface thread, and handed to the worker, which speaks from
// now on (once its engine is ready).
void Startup::start_speaking() {
    step(15, "speak_messages",
         [&] { platform_.speech.start_speaking(settings_.voice_selected->text(), Globals::volume.load()); });
}

void Startup::run_window() {
    step(16, "event loop", [&] {
        run_state.window = root_;
        root_->show();
        QApplication::exec();
        run_state.window = nullptr;
        // The loop also ends without closing (a failure found in the background): no game window stays hidden.
        end_tray_mode_on_exit(root_);
    });
}

} // namespace

void notify_unspoken_alerts(Speech& speech, Notifier& notifier) {
    QObject::connect(&speech, &Speech::alert_unspoken, &notifier, [&notifier](const QString& line) {
        run_handler("alert notification", [&] { notifier.notify(Globals::application_name, line); });
    });
    QObject::connect(&notifier, &Notifier::unavailable, Globals::activity_log, [](const QString& why) {
        run_handler("notification failure", [&] {
            add_activity(QStringLiteral("Desktop notifications are not available (") + why + QStringLiteral(")."), 0,
                         QStringLiteral("red"));
        });
    });
    QObject::connect(&notifier, &Notifier::available_again, Globals::activity_log, [] {
        run_handler("notification return",
                    [] { add_activity(QStringLiteral("Desktop notifications are available again.")); });
    });
}

bool check_for_updates(DocumentDownloads& documents, MessageBoxes& boxes, Browser& browser) {
    if (parse_version_text(documents.fetch(Document::version).text()) == Globals::application_version)
        return true;
    boxes.information(QStringLiteral("Update Available"),
                      QStringLiteral("There has been an update to the app.\n"
                                     "Please download the latest version.\n\n"
                                     "By clicking OK you will be redirected to my website.\n\n") +
                          Globals::website);
    browser.open(Globals::website);
    return false;
}

void on_close(RootWindow* root) {
    add_activity(QStringLiteral("Closing ") + Globals::application_name + QStringLiteral("..."));
    // Closing during a tray mode (the system asks the program to end while its window is hidden) brings the game
    // client's window back first: hidden, it would stay out of reach until the game restarts.
    end_tray_mode_on_exit(root);
    root->hide();
    QApplication::quit();
}

int run(const Facilities& platform) {
    if (platform.clock)
        clock::set_source(platform.clock);
    // A request to end closes the window as its close button does; before the window runs, there is nothing
    // to close or keep, and start-up simply ends.
    on_termination_request([] {
        if (run_state.window) {
            run_handler("close request", [] { on_close(run_state.window); });
        } else {
            run_state.ending = true;
            leave_event_loops();
        }
    });
    std::exception_ptr failure;
    try {
        in_call("main", [&] { Startup(platform).run(); });
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure found in the background is the cause, whatever it cut short on its way (a download's wait).
    if (run_state.failure) {
        try {
            in_call("main", [] { std::rethrow_exception(run_state.failure); });
        } catch (...) {
            failure = std::current_exception();
        }
    } else if (run_state.ending) {
        return 0;
    }
    // A record that could not be written is no orderly end: standard error has it, and the status says so.
    if (failure && !write_error_record(error_log_file, format_error_record(clock::now(), "An error occurred:",
                                                                           describe_failure(failure))))
        return 1;
    return 0;
}

} // namespace tavrel
