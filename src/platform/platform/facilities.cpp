// The real facilities, made in one place.
#include "facilities.h"

#include "core/global_vars.h"

#include "platform/browser.h"
#include "platform/client_windows.h"
#include "platform/http.h"
#include "platform/message_box.h"
#include "platform/notifier.h"
#include "platform/speech.h"
#include "platform/standard_output.h"
#include "platform/tray_icon.h"

namespace tavrel {

// Builds each backend with its factory, owns it, and binds references to all of them in one
// record. Members are initialised in declaration order, whatever the constructor's list says, so
// record has to stay below everything it refers to; placed higher, it would dereference pointers
// not yet set.
struct PlatformFacilities::Parts {
    explicit Parts(TrayImage tray_image) : tray(make_tray_icons(std::move(tray_image))) {}
    std::unique_ptr<HttpClient> http = make_http_client();
    std::unique_ptr<MessageBoxes> boxes = make_message_boxes();
    std::unique_ptr<Browser> browser = make_browser();
    std::unique_ptr<Speech> speech = make_system_speech();
    std::unique_ptr<TrayIcons> tray;
    std::unique_ptr<WindowList> windows = make_window_list();
    std::unique_ptr<Notifier> notifier =
        make_desktop_notifier(Globals::application_name, QString::fromLatin1(build_config::desktop_id));
    StandardOutput output;
    // The clock is left out here, so it keeps its default of nullptr.
    Facilities record{*http, *boxes, *browser, *speech, *tray, *windows, *notifier, output};
};

PlatformFacilities::PlatformFacilities(TrayImage tray_image)
    : parts_(std::make_unique<Parts>(std::move(tray_image))) {}

// Defined where Parts is complete, since unique_ptr cannot delete a type that is only declared.
PlatformFacilities::~PlatformFacilities() = default;

const Facilities& PlatformFacilities::record() const { return parts_->record; }

} // namespace tavrel
