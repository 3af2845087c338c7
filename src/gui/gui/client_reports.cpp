// The lines of the game client control: standard output for every press, the activity log's red reasons.
#include "client_reports.h"

#include "core/activity_log.h"
#include "core/line_output.h"

namespace tavrel {

namespace {

// Turns the outcome of a press into player-readable text. The public reports build their wording
// around the quoted window title and pass it to two private sinks: one writes to the output given
// at construction, the other adds a red entry to the activity log. Success uses the first sink
// alone, while the other reports use both, plain line first. The object keeps no state between
// reports beyond that output reference, so the output must outlive it.
const QString x11_only = QStringLiteral("on a Wayland desktop only windows of X11 programs can be found (a game under "
                                        "Wine is one)");
const QString no_such_title = QStringLiteral("has a title of 12 letters, digits or underscores");

// Passes the title's length explicitly, so the conversion does not depend on a terminating zero.
QString window_of(const ClientWindow& client) {
    return QString::fromUtf8(client.title.data(), static_cast<qsizetype>(client.title.size())) +
           QStringLiteral(" window");
}

} // namespace

// The display is checked first, since without one no title could be compared. Unreached on
// Wayland, for example, gives "no X display could be reached, and on a Wayland desktop only
// windows of X11 programs can be found...".
QString not_found_reason(const ListScope& scope) {
    QString why;
    if (!scope.display_reached)
        why = QStringLiteral("no X display could be reached") +
              (scope.wayland ? QStringLiteral(", and ") + x11_only : QString());
    else if (scope.wayland)
        why = x11_only + QStringLiteral(", and no such window ") + no_such_title;
    else
        why = QStringLiteral("no window ") + no_such_title;
    return QStringLiteral("The game's window was not found: ") + why + QLatin1Char('.');
}

void ClientReports::line(const QString& text) { output_.write_line(text); }

void ClientReports::red(const QString& reason) { add_activity(reason, 0, QStringLiteral("red")); }

void ClientReports::done(const QString& done, const ClientWindow& client) {
    line(done + QLatin1Char(' ') + window_of(client));
}

void ClientReports::not_found(const ListScope& scope) {
    line(QStringLiteral("Window not found"));
    red(not_found_reason(scope));
}

void ClientReports::failed(ClientAction action, const ClientWindow& client) {
    // Both tables are indexed by the value of ClientAction, so their order must match the enum's.
    // ClientAction::hide is 2 and gives "Could not hide ..." and "... could not be hidden". A new
    // action needs an entry in each.
    static const char* const verbs[] = {"minimize", "restore", "hide", "show"};
    static const char* const words[] = {"minimised", "brought back", "hidden", "shown again"};
    const auto i = static_cast<int>(action);
    line(QStringLiteral("Could not ") + QLatin1String(verbs[i]) + QLatin1Char(' ') + window_of(client));
    red(window_of(client) + QStringLiteral(" could not be ") + QLatin1String(words[i]) +
        QStringLiteral(": it is gone, or the desktop refused."));
}

void ClientReports::kept_on_screen(const ClientWindow& client) {
    line(QStringLiteral("The desktop kept ") + window_of(client) + QStringLiteral(" on screen"));
    red(window_of(client) + QStringLiteral(" was not minimised: the desktop kept it on screen."));
}

// Each red reason opens with the absent notification area, then says what became of minimising
// instead. There is no default case, so an outcome added to the enum would report nothing until it
// is handled here.
void ClientReports::no_tray(MinimiseOutcome outcome, const ClientWindow& client) {
    const QString no_area = QStringLiteral("No notification area (system tray) to hide the windows in");
    switch (outcome) {
    case MinimiseOutcome::minimised:
        line(QStringLiteral("No system tray: minimized ") + window_of(client));
        red(no_area + QStringLiteral(", so both windows were minimised instead."));
        return;
    case MinimiseOutcome::kept_on_screen:
        line(QStringLiteral("No system tray: the desktop kept ") + window_of(client) + QStringLiteral(" on screen"));
        red(no_area + QStringLiteral(", and the desktop kept ") + window_of(client) +
            QStringLiteral(" on screen when it was to be minimised instead."));
        return;
    case MinimiseOutcome::failed:
        line(QStringLiteral("Could not minimize ") + window_of(client));
        red(no_area + QStringLiteral(", and ") + window_of(client) +
            QStringLiteral(" could not be minimised instead: it is gone, or the desktop refused."));
        return;
    }
}

} // namespace tavrel
