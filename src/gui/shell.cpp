// The window shell: main window, tab bar, activity log and footer.
#include "shell.h"

#include "core/config_manager.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "gui/handlers.h"
#include "gui/live_label.h"
#include "gui/settings_tab.h"
#include "gui/stored_settings.h"
#include "gui/tooltip.h"
#include "platform/browser.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace tavrel {

namespace {

// The text style for a colour, named "tag_" and the colour's name.
QTextCharFormat colour_style(const QString& color) {
    QTextCharFormat style;
    style.setForeground(QColor::fromString(color));
    // The name travels with the text as a custom property, so it can be read back from the
    // document: "red" gives "tag_red".
    style.setProperty(QTextFormat::UserProperty, QString(QStringLiteral("tag_") + color));
    return style;
}

QString server_clock_text() {
    return QStringLiteral("Server Time: ") + QString::fromStdString(EventsTZ::get_srv_dt().hms());
}

QString signature_hover_text() {
    return Globals::application_name + QStringLiteral(" - Version: ") + Globals::application_version +
           QStringLiteral("\n\nI made this app for fun, feel free to share it.\n"
                          "Ideas and feedback are highly appreciated!\n"
                          "For more information contact me on Discord: Pelmor#0001\n\n") +
           Globals::website;
}

// Lays its widgets side by side, each at its natural width plus an equal share of the width left over (a box
// layout would make equal stretch factors give equal widths instead). Short of room, each gives up an equal
// share down to its minimum.
class ShareExtraRow final : public QLayout {
public:
    // Handing the parent to QLayout installs this as its layout. Spacing stays 0 because neither
    // total() nor setGeometry() counts gaps between columns.
    explicit ShareExtraRow(QWidget* parent) : QLayout(parent) { setSpacing(0); }
    ~ShareExtraRow() override {
        // QLayout leaves deleting the items to its subclass. takeAt(0) returns null once the list
        // is empty, which ends the loop. The widgets themselves belong to their parent widget.
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    // addWidget() wraps the widget in an item and hands it over here; from then on the layout owns
    // it.
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override {
        // Qt walks a layout by raising the index until it gets null, so an index out of range must
        // give null rather than fail.
        return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    // Ownership passes to the caller, and later items move down by one index.
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize sizeHint() const override { return total([](const QLayoutItem* item) { return item->sizeHint(); }); }
    QSize minimumSize() const override {
        return total([](const QLayoutItem* item) { return item->minimumSize(); });
    }

    // Natural widths 100, 50 and 60 in an area of 220 leave 10 over: the shares are 4, 3 and 3,
    // giving 104, 53 and 63. In an area of 200 the leftover is -10: the first two lose 3 each (97
    // and 47) and the last takes the remaining 56.
    void setGeometry(const QRect& rect) override {
        // The base class stores the rectangle, and contentsRect() below derives the area inside
        // the margins from it, so this call must come first.
        QLayout::setGeometry(rect);
        const QRect area = contentsRect();
        // Without items the division by n below would be a division by zero.
        if (items_.empty())
            return;
        int natural = 0;
        for (const QLayoutItem* item : items_)
            natural += item->sizeHint().width();
        const int n = count();
        const int leftover = area.width() - natural;
        int x = area.x();
        for (int i = 0; i < n; ++i) {
            QLayoutItem* item = items_[static_cast<std::size_t>(i)];
            // Whole pixels: the first columns take one more where the leftover does not divide evenly.
            const int share = leftover / n + (i < leftover % n ? 1 : 0);
            // A column that would shrink below its minimum keeps the minimum, which pushes the
            // columns after it to the right.
            int width = std::max(item->minimumSize().width(), item->sizeHint().width() + share);
            // The last column runs to the area's edge, absorbing what rounding and minimum widths
            // left uneven. QRect::right() is the last pixel inside, hence the + 1. Its own minimum
            // still holds, so in a very narrow area it can reach past the edge.
            if (i == n - 1)
                width = std::max(item->minimumSize().width(), area.right() + 1 - x);
            item->setGeometry(QRect(x, area.y(), width, area.height()));
            x += width;
        }
    }

private:
    // Columns stand side by side, so widths add up while the tallest sets the height. The margins
    // are added because setGeometry() takes them off again through contentsRect().
    template <typename Size> QSize total(Size size) const {
        int width = 0, height = 0;
        for (const QLayoutItem* item : items_) {
            width += size(item).width();
            height = std::max(height, size(item).height());
        }
        const QMargins margins = contentsMargins();
        return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
    }

    // Owned by the layout, in left-to-right order.
    std::vector<QLayoutItem*> items_;
};


} // namespace

// The layout has no margins or spacing of its own, so each part of the window brings the margins
// it wants.
RootWindow::RootWindow() : stack_(new QVBoxLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
}

void RootWindow::closeEvent(QCloseEvent* event) {
    // An accepted close event would hide the window. Ignoring it leaves the decision to
    // close_handler; with no handler set, a close request changes nothing.
    event->ignore();
    if (close_handler)
        run_handler("close request", close_handler);
}

void add_hover_text(QWidget* widget, std::function<QString()> text) {
    // The text function is moved into the enter callback and called there, so a text that changes
    // over time is current at each showing.
    bind_hover(
        widget, [widget, text = std::move(text)] { ToolTip::show(widget, text()); }, [] { ToolTip::hide(); });
}

void bind_check_box(QCheckBox* box, ObservableBool* variable) {
    // The box takes over the state before the signals are connected, so this first copy does not
    // write back to the variable.
    box->setChecked(variable->get());
    // Every change of the box (click, keyboard, accessibility action) writes the tick state.
    QObject::connect(box, &QCheckBox::toggled, variable, &ObservableBool::set);
    QObject::connect(variable, &ObservableBool::written, box, [box](bool value) {
        // Without the blocker, a write that changes the box would raise toggled and go back into
        // set() as a second write. Other listeners to toggled do not hear of program writes
        // either.
        const QSignalBlocker quiet(box);
        box->setChecked(value);
    });
}

QLabel* create_link_label(QWidget* parent, const QString& text, const QString& font_family, const QString& address) {
    auto* label = new QLabel(text, parent);
    QFont font(font_family);
    font.setPointSize(8);
    font.setUnderline(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: blue;"));
    label->setCursor(Qt::PointingHandCursor);
    // The address is copied into the callback, so it need not outlive this call.
    bind_left_press(label, [address] { open_webpage(address); });
    return label;
}

void bind_text(QLabel* label, ObservableText* text) {
    // By default QLabel guesses whether a text is rich text; plain format shows characters such as
    // angle brackets as they are.
    label->setTextFormat(Qt::PlainText);
    label->setText(text->get());
    QObject::connect(text, &ObservableText::written, label, &QLabel::setText);
}

TabFrames create_tab_frames(RootWindow* root) {
    auto* tab_bar = new QTabWidget(root);
    tab_bar->setObjectName(QStringLiteral("tab_bar"));
    TabFrames pages{};
    // The loop runs over the pages, so this list needs one label for each page, in the same order
    // as the TabFrames indices.
    const char* labels[] = {"Events", "Settings", "Schedule"};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i] = new QWidget(tab_bar);
        tab_bar->addTab(pages[i], QString::fromLatin1(labels[i]));
    }
    // The tab bar takes all extra height when the window grows.
    root->stack()->addWidget(tab_bar, 1);
    return pages;
}

ActivityLog* create_activity_log(RootWindow* root) {
    // This wrapper exists for the side margins, which the window's own layout does not have.
    auto* area = new QWidget(root);
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(10, 0, 10, 0);

    auto* view = new QTextEdit(area);
    view->setObjectName(QStringLiteral("activity_log"));
    view->setAccessibleName(QStringLiteral("Activity log"));
    view->setReadOnly(true);
    view->setAcceptRichText(false);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    view->setFont(font);
    view->document()->setDefaultFont(font);
    // Five lines high and forty characters wide at its natural size.
    const QFontMetrics metrics(font);
    // Border and document margin count twice, for the two opposite sides: a border of 1 and a
    // margin of 4 make 10 pixels on top of the text's own size.
    const int frame = 2 * view->frameWidth() + 2 * static_cast<int>(view->document()->documentMargin());
    view->setFixedHeight(metrics.lineSpacing() * 5 + frame);
    view->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * 40 + frame);
    layout->addWidget(view);
    root->stack()->addWidget(area, 0);

    // The banner also makes the document non-empty, so the line break put before each later line
    // does not leave a blank line at the top.
    view->setPlainText(QStringLiteral("~~~ ") + Globals::application_name + QStringLiteral(" ~~~"));

    auto* log = new ActivityLog(root);
    // With the view as the connection's context, the connection ends when the view is destroyed.
    QObject::connect(log, &ActivityLog::line_added, view, [view](const QString& line, const QString& color) {
        // The view stays read-only for the user; the program writes through a cursor at its end.
        QTextCursor cursor(view->document());
        cursor.movePosition(QTextCursor::End);
        // The break goes before the line, not after it, so the newest line is the last one and no
        // empty line follows it.
        cursor.insertText(QLatin1Char('\n') + line, colour_style(color));
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        // Moving the view's own cursor drops a selection the user has made, and the view jumps to
        // the newest line even if the user had scrolled up.
        view->moveCursor(QTextCursor::End);
        view->ensureCursorVisible();
    });
    return log;
}

ObservableText* create_footer(RootWindow* root, const EventColumn& event_data_left, const EventColumn& event_data_right,
                              const SettingsFrame& settings) {
    auto* footer_frame = new QWidget(root);
    footer_frame->setObjectName(QStringLiteral("footer_frame"));
    auto* columns = new ShareExtraRow(footer_frame);
    columns->setContentsMargins(5, 5, 5, 5);
    auto* left_frame = new QWidget(footer_frame);
    auto* center_frame = new QWidget(footer_frame);
    auto* right_frame = new QWidget(footer_frame);
    left_frame->setObjectName(QStringLiteral("left_frame"));
    center_frame->setObjectName(QStringLiteral("center_frame"));
    right_frame->setObjectName(QStringLiteral("right_frame"));
    // The order here is the order from left to right, and the last column is the one that takes
    // the rounding remainder in ShareExtraRow.
    for (QWidget* column : {left_frame, center_frame, right_frame})
        columns->addWidget(column);

    auto* left = new QHBoxLayout(left_frame);
    left->setContentsMargins(0, 0, 0, 0);
    auto* btn_save_config = new QPushButton(QStringLiteral("Save Settings"), left_frame);
    auto* btn_hide_client = new QPushButton(QStringLiteral("Minimize Client"), left_frame);
    auto* btn_icon_client = new QPushButton(QStringLiteral("Hide Client"), left_frame);
    btn_save_config->setObjectName(QStringLiteral("btn_save_config"));
    btn_hide_client->setObjectName(QStringLiteral("btn_hide_client"));
    btn_icon_client->setObjectName(QStringLiteral("btn_icon_client"));
    for (QPushButton* button : {btn_save_config, btn_hide_client, btn_icon_client})
        left->addWidget(button);
    // The stretch takes the column's share of extra width, so the buttons stay together at the
    // left.
    left->addStretch(1);
    // The handles are captured by copy because the references passed in may be gone by the time of
    // a click.
    QObject::connect(btn_save_config, &QPushButton::clicked, btn_save_config,
                     [root, event_data_left, event_data_right, settings] {
                         run_handler("Save Settings",
                                     [&] { save_settings(event_data_left, event_data_right, settings, root); });
                     });
    add_hover_text(btn_save_config, []() -> QString {
        return QStringLiteral("Saves the current config to ") + config_path_for_messages();
    });
    add_hover_text(btn_hide_client, []() -> QString {
        return QStringLiteral("Hides the client to the system tray.\n"
                              "App needs to be run as administrator in order to work.");
    });

    // The placeholder has the form of the real clock text, so the label can be measured before the
    // first update. The root window owns the object; the caller passes it to update_footer() and
    // must not delete it.
    auto* str_server_time = new ObservableText(QStringLiteral("Server Time: 00:00:00"), root);
    auto* center = new QVBoxLayout(center_frame);
    center->setContentsMargins(0, 0, 0, 0);
    auto* label_server_time = new LiveLabel(center_frame);
    label_server_time->setObjectName(QStringLiteral("label_server_time"));
    bind_live_text(label_server_time, str_server_time);
    // Fixing the size keeps the footer's columns from shifting as the digits change. A longer text
    // would not enlarge the label.
    label_server_time->setFixedSize(label_server_time->natural_size());
    center->addWidget(label_server_time, 0, Qt::AlignHCenter | Qt::AlignTop);
    add_hover_text(label_server_time, []() -> QString { return QStringLiteral("Displays the local server time. [GMT+3]"); });

    auto* right = new QVBoxLayout(right_frame);
    right->setContentsMargins(0, 0, 0, 0);
    auto* label_signature = create_link_label(right_frame, QStringLiteral("Made by Pelmor"), QStringLiteral("Arial"),
                                              Globals::website);
    label_signature->setObjectName(QStringLiteral("label_signature"));
    right->addWidget(label_signature, 0, Qt::AlignRight | Qt::AlignBottom);
    add_hover_text(label_signature, signature_hover_text);

    root->stack()->addWidget(footer_frame, 0);
    return str_server_time;
}

// Setting the text is enough: the label bound in create_footer() follows it.
void update_footer(ObservableText* str_server_time) { str_server_time->set(server_clock_text()); }

// The launcher is looked up at each call, so one replaced through set_browser() also serves links
// created earlier.
void open_webpage(const QString& page) { browser().open(page); }

} // namespace tavrel
