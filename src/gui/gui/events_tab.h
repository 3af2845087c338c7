// The Events tab: the 23 events with their countdowns and check boxes, and the next-events line.
#pragma once

#include "core/observable.h"
#include "core/remote_documents.h"
#include "gui/settings_frame.h"
#include "gui/window.h"

#include <array>
#include <string_view>

namespace tavrel {

// The events of the two columns, top to bottom.
inline constexpr std::array<std::string_view, 12> left_column_events{
    "Tavrels Clash", "Unique Clash", "Carnage Arena", "Ghost Hunt", "BA Random", "BA Party",
    "BA Flag",       "BA Job",       "BA Guild",      "SA Solo",    "SA Party",  "Clash of the Gods"};
inline constexpr std::array<std::string_view, 11> right_column_events{
    "Special Trade",  "Fence Trade",     "Capture the Flag", "Styria Clash", "Anubis & Isis", "Selket & Neith",
    "Haroeris & Seth", "Roc",            "Medusa",           "Fortress War", "Daily Reset"};

struct EventFrame {
    EventColumn event_data_left;
    EventColumn event_data_right;
    ObservableText* str_next_events = nullptr;
};

class DocumentDownloads;

// Fetches the tooltip document and builds the tab in the page at `pos`. Throws when the tooltip document
// cannot be fetched or read.
EventFrame create_event_frame(DocumentDownloads& documents, const TabFrames& tab_frames, int pos);

// Builds the tab from tooltip texts already read.
EventFrame build_event_frame(const TabFrames& tab_frames, int pos, const TooltipTexts& tooltip_texts);

// One refresh: one reading of the clock, one search, every countdown computed before any is written, the
// next-events line, then the alert trigger, which reads the Settings tab's switches. The ticker runs it every
// second.
void update_event_frame(const EventColumn& event_data_left, const EventColumn& event_data_right,
                        ObservableText* str_next_events, const SettingsFrame& settings);

// Replaces the selection with the ticked events in display order.
void update_valid_events(const EventColumn& event_data_left, const EventColumn& event_data_right);

// Makes every write of a tick state recompute the selection, and sets the first selection.
void connect_selection(const EventColumn& event_data_left, const EventColumn& event_data_right);

} // namespace tavrel
