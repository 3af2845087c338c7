// What the game client control tells the player. Every press writes one line for standard output; a press that
// does not do what its button's label says also adds one red line to the activity log, giving the reason in the
// player's words.
#pragma once

#include "platform/client_windows.h"

#include <QString>

namespace tavrel {

class LineOutput;

// The actions on the game client's window whose failure is reported.
enum class ClientAction { minimise, restore, hide, show };

class ClientReports {
public:
    explicit ClientReports(LineOutput& output) : output_(output) {}

    // "{done} {title} window", e.g. "Minimized Game_Client1 window": the press did what it says.
    void done(const QString& done, const ClientWindow& client);
    // No window has a game client's title: "Window not found", and why the list could not have it.
    void not_found(const ListScope& scope);
    // "Could not minimize {title} window" and the like.
    void failed(ClientAction action, const ClientWindow& client);
    // "Minimize Client" left the window on the screen.
    void kept_on_screen(const ClientWindow& client);
    // "Hide Client" without a notification area: both windows minimised instead, or what came of that.
    void no_tray(MinimiseOutcome outcome, const ClientWindow& client);

private:
    void line(const QString& text);
    void red(const QString& reason);

    LineOutput& output_;
};

// The activity log's reason for "Window not found".
QString not_found_reason(const ListScope& scope);

} // namespace tavrel
