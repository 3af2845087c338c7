// The Events tab and its once-a-second refresh.
#include "events_tab.h"

#include "core/clock.h"
#include "core/event.h"
#include "core/remote_documents.h"
#include "gui/alert_trigger.h"
#include "gui/content_scroll.h"
#include "gui/handlers.h"
#include "gui/live_label.h"
#include "gui/toolbox.h"
#include "gui/tooltip.h"
#include "platform/http.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <map>

namespace tavrel {

namespace {

QFrame* separator(QWidget* parent, QFrame::Shape shape) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The next-events line: a label as wide as its strip and one line high, whose size never follows its text, so
// that a new text repaints the line alone instead of laying out the tab again. A long line is cut at the
// window's edge rather than widening the window under the user's hands.
class NextEventsStrip final : public QWidget {
public:
    explicit NextEventsStrip(QWidget* parent) : QWidget(parent), label_(new LiveLabel(this)) {
        label_->setObjectName(QStringLiteral("label_next_events"));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    LiveLabel* label() const { return label_; }
    QSize sizeHint() const override { return {0, label_->fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override { label_->setFixedSize(size()); }

private:
    LiveLabel* label_;
};

// Adds one row per event to the column: the countdown label, 18 characters wide, then the check box.
EventColumn build_column(QWidget* column, QVBoxLayout* rows, const auto& names, bool spread,
                         const std::map<std::string, QString, std::less<>>& tooltips) {
    EventColumn records;
    for (const std::string_view name_view : names) {
        const std::string name(name_view);
        auto* row = new QWidget(column);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);

        auto* time = new ObservableText(QStringLiteral("00:00:00"), row);
        auto* variable = new ObservableBool(false, row);

        auto* label = new LiveLabel(row);
        label->setObjectName(QString::fromStdString("countdown " + name));
        bind_live_text(label, time);
        // A fixed size in both directions: a new text then repaints what changed without laying out the window.
        const QFontMetrics metrics = label->fontMetrics();
        label->setFixedSize(metrics.horizontalAdvance(QLatin1Char('0')) * 18, metrics.height());
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

        // "&" would mark a keyboard shortcut in a button's label; doubled, it shows as itself.
        auto* checkbutton = new QCheckBox(QString::fromStdString(name).replace(QLatin1Char('&'), QStringLiteral("&&")), row);
        checkbutton->setObjectName(QString::fromStdString("checkbutton " + name));
        bind_check_box(checkbutton, variable);
        // An event the tooltip document lacks opens no popup.
        const auto text = tooltips.find(name);
        if (text != tooltips.end())
            bind_hover(
                checkbutton, [checkbutton, tip = text->second] { ToolTip::show_event_tooltip(checkbutton, tip); },
                [] { ToolTip::hide(); });
        else
            bind_hover(checkbutton, nullptr, [] { ToolTip::hide(); });

        layout->addWidget(label, 0, Qt::AlignLeft);
        layout->addWidget(checkbutton, 0, Qt::AlignLeft);
        layout->addStretch(1);
        rows->addWidget(row, spread ? 1 : 0);
        records.push_back({name, time, variable});
    }
    if (!spread)
        rows->addStretch(1);
    return records;
}

} // namespace

EventFrame create_event_frame(DocumentDownloads& documents, const TabFrames& tab_frames, int pos) {
    return build_event_frame(tab_frames, pos, parse_tooltips(documents.fetch(Document::tooltips).body));
}

EventFrame build_event_frame(const TabFrames& tab_frames, int pos, const TooltipTexts& tooltip_texts) {
    std::map<std::string, QString, std::less<>> tooltips;
    for (const auto& [name, text] : tooltip_texts)
        tooltips.emplace(name, QString::fromStdString(text));

    QWidget* page = tab_frames.at(static_cast<std::size_t>(pos));
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(0);

    EventFrame frame;
    frame.str_next_events = new ObservableText(QStringLiteral("Next Event: None"), page);

    auto* top = new QWidget(page);
    auto* top_layout = new QHBoxLayout(top);
    top_layout->setContentsMargins(5, 3, 5, 3);
    auto* next_events = new NextEventsStrip(top);
    bind_live_text(next_events->label(), frame.str_next_events);
    top_layout->addWidget(next_events, 1);
    page_layout->addWidget(top);

    auto* line_holder = new QWidget(page);
    auto* line_layout = new QHBoxLayout(line_holder);
    line_layout->setContentsMargins(5, 3, 5, 3);
    line_layout->addWidget(separator(line_holder, QFrame::HLine));
    page_layout->addWidget(line_holder);

    auto* table = new QWidget(page);
    table->setObjectName(QStringLiteral("event_table"));
    auto* table_layout = new QHBoxLayout(table);
    table_layout->setContentsMargins(5, 0, 5, 0);
    table_layout->setSpacing(0);
    auto* left = new QWidget(table);
    auto* right = new QWidget(table);
    auto* left_rows = new QVBoxLayout(left);
    auto* right_rows = new QVBoxLayout(right);
    left_rows->setContentsMargins(0, 0, 0, 0);
    right_rows->setContentsMargins(0, 0, 0, 0);
    // Side by side from the left; spare width stays to the right of the right column.
    table_layout->addWidget(left, 0);
    table_layout->addSpacing(5);
    table_layout->addWidget(separator(table, QFrame::VLine));
    table_layout->addSpacing(5);
    table_layout->addWidget(right, 0);
    table_layout->addStretch(1);
    frame.event_data_left = build_column(left, left_rows, left_column_events, false, tooltips);
    frame.event_data_right = build_column(right, right_rows, right_column_events, true, tooltips);

    // Where the window is too small for the two columns (a tiling desktop's tile), they scroll. The table never
    // grows taller than its rows.
    table->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* scroll = new ContentScroll(table, page);
    scroll->setObjectName(QStringLiteral("event_scroll"));
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    page_layout->addWidget(scroll, 0);
    page_layout->addStretch(1);
    return frame;
}

void update_event_frame(const EventColumn& event_data_left, const EventColumn& event_data_right,
                        ObservableText* str_next_events, const SettingsFrame& settings) {
    // One reading of the clock for the whole refresh, so the line and every row stand for the same second.
    const Instant reading = clock::now();
    const Duration delay = EventsTZ::delay();
    const Schedule& schedule = EventsTZ::schedule();
    const std::optional<NextEvents> next = find_next_events(schedule, EventsTZ::valid_events, reading, delay);

    // Every countdown is computed before any is written, so the rows change together.
    std::vector<QString> countdowns;
    countdowns.reserve(event_data_left.size() + event_data_right.size());
    for (const EventColumn* column : {&event_data_left, &event_data_right})
        for (const EventRecord& record : *column) {
            const auto text = countdown_text(schedule, record.name, reading, delay, local_zone());
            countdowns.push_back(text ? QString::fromStdString(*text) : QStringLiteral("None"));
        }

    str_next_events->set(QString::fromStdString(next_events_line(next)));
    std::size_t i = 0;
    for (const EventColumn* column : {&event_data_left, &event_data_right})
        for (const EventRecord& record : *column)
            record.time->set(countdowns[i++]);

    run_alert_trigger(next, event_data_left, event_data_right, settings);
}

void update_valid_events(const EventColumn& event_data_left, const EventColumn& event_data_right) {
    std::vector<std::string> selection;
    for (const EventColumn* column : {&event_data_left, &event_data_right})
        for (const EventRecord& record : *column)
            if (record.variable->get())
                selection.push_back(record.name);
    EventsTZ::valid_events = std::move(selection);
}

void connect_selection(const EventColumn& event_data_left, const EventColumn& event_data_right) {
    for (const EventColumn* column : {&event_data_left, &event_data_right})
        for (const EventRecord& record : *column)
            QObject::connect(record.variable, &ObservableBool::written, record.variable,
                             [event_data_left, event_data_right] {
                                 run_handler("selection update",
                                             [&] { update_valid_events(event_data_left, event_data_right); });
                             });
    update_valid_events(event_data_left, event_data_right);
}

} // namespace tavrel
