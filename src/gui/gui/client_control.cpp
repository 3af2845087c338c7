// Game client control: finding the game client's window, minimise and restore, and the tray image.
#include "client_control.h"

#include "core/client_title.h"
#include "core/line_output.h"
#include "core/utility.h"
#include "gui/client_reports.h"
#include "gui/tray_mode.h"
#include "platform/facilities.h"

#include <QImageReader>
#include <QWidget>

namespace tavrel {

namespace {

// Brings a minimised game client's window back, and says so.
void restore_client(const Facilities& platform, const ClientWindow& client) {
    ClientReports reports(platform.output);
    if (platform.windows.restore(client))
        reports.done(QStringLiteral("Restored"), client);
    else
        reports.failed(ClientAction::restore, client);
}

// The tray mode of `root`, if one was ever begun.
TrayMode* existing_tray_mode(QWidget* root) {
    return root ? root->findChild<TrayMode*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

TrayImage read_tray_image() {
    QImageReader reader(get_resource_path(QStringLiteral("images/clock_old.ico")), "ico");
    reader.setAutoDetectImageFormat(false);
    // An ICO file lists at most 65535 frames; a frame that cannot be read makes the whole file unreadable.
    TrayImage frames;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i))
            return {};
        QImage frame = reader.read();
        if (frame.isNull())
            return {};
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::optional<ClientWindow> find_client_window(WindowList& windows, LineOutput& output) {
    // Twelve code points take at most 48 bytes of UTF-8: a longer title is never decoded.
    constexpr std::size_t longest = 4 * client_title_length;
    for (ClientWindow& window : windows.list()) {
        if (window.title.size() <= longest &&
            is_client_title(QString::fromUtf8(window.title.data(), static_cast<qsizetype>(window.title.size()))))
            return std::move(window);
    }
    ClientReports(output).not_found(windows.scope());
    return std::nullopt;
}

void minimize_tavrel_online(const Facilities& platform) {
    const std::optional<ClientWindow> client = find_client_window(platform.windows, platform.output);
    if (!client)
        return;
    if (client->minimised)
        return restore_client(platform, *client);
    ClientReports reports(platform.output);
    switch (platform.windows.minimise(*client)) {
    case MinimiseOutcome::minimised:
        reports.done(QStringLiteral("Minimized"), *client);
        return;
    case MinimiseOutcome::kept_on_screen:
        reports.kept_on_screen(*client);
        return;
    case MinimiseOutcome::failed:
        reports.failed(ClientAction::minimise, *client);
        return;
    }
}

void iconify_tavrel_online(const Facilities& platform, QWidget* root) {
    if (in_tray_mode(root))
        return; // the window is hidden during a tray mode; nothing to do
    const std::optional<ClientWindow> client = find_client_window(platform.windows, platform.output);
    if (!client)
        return;
    if (client->minimised)
        return restore_client(platform, *client);
    TrayMode::of(platform, root).begin(*client);
}

std::function<void()> create_on_select(const Facilities& platform, QWidget* root, const ClientWindow& client) {
    return TrayMode::of(platform, root).open_action(client);
}

bool in_tray_mode(QWidget* root) {
    const TrayMode* mode = existing_tray_mode(root);
    return mode && mode->active();
}

void end_tray_mode_on_exit(QWidget* root) {
    if (TrayMode* mode = existing_tray_mode(root))
        mode->end_on_exit();
}

} // namespace tavrel
