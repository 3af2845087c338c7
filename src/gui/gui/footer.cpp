// The footer: "Save Settings", the two client buttons, the server clock and the signature link.
#include "footer.h"

#include "core/config_manager.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "gui/client_control.h"
#include "gui/handlers.h"
#include "gui/live_label.h"
#include "gui/stored_settings.h"
#include "gui/toolbox.h"
#include "gui/window.h"
#include "platform/facilities.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace tavrel {

namespace {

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
// layout would make equal stretch factors give equal widths instead). Where the row is narrower than their natural
// widths (a tiling desktop's narrow tile), they wrap: each row takes as many as fit in turn, at least one, and
// shares its own leftover the same way; a widget alone in a row narrower than it gives up width down to its minimum.
class ShareExtraRow final : public QLayout {
public:
    explicit ShareExtraRow(QWidget* parent) : QLayout(parent) { setSpacing(0); }
    ~ShareExtraRow() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    // One row at the natural widths.
    QSize sizeHint() const override {
        int width = 0, height = 0;
        for (const QLayoutItem* item : items_) {
            width += item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        return QSize(width, height).grownBy(contentsMargins());
    }
    // As narrow as the widest item's minimum, and then as high as the rows it wraps into there.
    QSize minimumSize() const override {
        int width = 0;
        for (const QLayoutItem* item : items_)
            width = std::max(width, item->minimumSize().width());
        width += contentsMargins().left() + contentsMargins().right();
        return {width, heightForWidth(width)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QMargins margins = contentsMargins();
        return place(QRect(0, 0, width - margins.left() - margins.right(), 0), false) + margins.top() +
               margins.bottom();
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(contentsRect(), true);
    }

private:
    // The rows in `area`'s width from its top, placing the items when `apply`; returns the height they take.
    int place(const QRect& area, bool apply) const {
        int y = area.y();
        for (std::size_t first = 0; first < items_.size();) {
            // As many as fit at their natural widths, at least one.
            std::size_t end = first + 1;
            int natural = items_[first]->sizeHint().width();
            while (end < items_.size() && natural + items_[end]->sizeHint().width() <= area.width())
                natural += items_[end++]->sizeHint().width();
            int height = 0;
            for (std::size_t i = first; i < end; ++i)
                height = std::max(height, items_[i]->sizeHint().height());
            // The last row reaches down to the bottom of the area.
            if (end == items_.size())
                height = std::max(height, area.bottom() + 1 - y);
            if (apply)
                place_row(first, end, natural, QRect(area.x(), y, area.width(), height));
            y += height + (end < items_.size() ? row_spacing : 0);
            first = end;
        }
        return y - area.y();
    }

    void place_row(std::size_t first, std::size_t end, int natural, const QRect& row) const {
        const int n = static_cast<int>(end - first);
        const int leftover = row.width() - natural;
        int x = row.x();
        for (int i = 0; i < n; ++i) {
            QLayoutItem* item = items_[first + static_cast<std::size_t>(i)];
            // Whole pixels: the first columns take one more where the leftover does not divide evenly.
            const int share = leftover / n + (i < leftover % n ? 1 : 0);
            int width = std::max(item->minimumSize().width(), item->sizeHint().width() + share);
            if (i == n - 1)
                width = std::max(item->minimumSize().width(), row.right() + 1 - x);
            item->setGeometry(QRect(x, row.y(), width, row.height()));
            x += width;
        }
    }

    static constexpr int row_spacing = 5;
    std::vector<QLayoutItem*> items_;
};

} // namespace

ObservableText* create_footer(const Facilities& platform, RootWindow* root, const EventColumn& event_data_left,
                              const EventColumn& event_data_right, const SettingsFrame& settings) {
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
    left->addStretch(1);
    QObject::connect(btn_save_config, &QPushButton::clicked, btn_save_config,
                     [platform, root, event_data_left, event_data_right, settings] {
                         run_handler("Save Settings", [&] {
                             save_settings(platform.output, event_data_left, event_data_right, settings, root);
                         });
                     });
    add_hover_text(btn_save_config, []() -> QString {
        return QStringLiteral("Saves the current config to ") + config_path_for_messages();
    });
    // The two client buttons act when the left mouse button goes down on them, not as button commands: a release,
    // the keyboard or an accessibility "Press" does nothing, so they take no keyboard focus either. Every press
    // acts, also the second of a double click: two quick presses of "Minimize Client" minimise and restore.
    for (QPushButton* button : {btn_hide_client, btn_icon_client})
        button->setFocusPolicy(Qt::NoFocus);
    bind_left_press(btn_hide_client, [platform] { minimize_tavrel_online(platform); }, SecondPress::counts);
    bind_left_press(btn_icon_client, [platform, root] { iconify_tavrel_online(platform, root); }, SecondPress::counts);
    add_hover_text(btn_hide_client, []() -> QString {
        return QStringLiteral("Hides the client to the system tray.\n"
                              "App needs to be run as administrator in order to work.");
    });

    auto* str_server_time = new ObservableText(QStringLiteral("Server Time: 00:00:00"), root);
    auto* center = new QVBoxLayout(center_frame);
    center->setContentsMargins(0, 0, 0, 0);
    auto* label_server_time = new LiveLabel(center_frame);
    label_server_time->setObjectName(QStringLiteral("label_server_time"));
    bind_live_text(label_server_time, str_server_time);
    label_server_time->setFixedSize(label_server_time->natural_size());
    center->addWidget(label_server_time, 0, Qt::AlignHCenter | Qt::AlignTop);
    add_hover_text(label_server_time, []() -> QString { return QStringLiteral("Displays the local server time. [GMT+3]"); });

    auto* right = new QVBoxLayout(right_frame);
    right->setContentsMargins(0, 0, 0, 0);
    auto* label_signature = create_link_label(right_frame, QStringLiteral("Made by Pelmor"), QStringLiteral("Arial"),
                                              Globals::website, platform.browser);
    label_signature->setObjectName(QStringLiteral("label_signature"));
    right->addWidget(label_signature, 0, Qt::AlignRight | Qt::AlignBottom);
    add_hover_text(label_signature, signature_hover_text);

    root->stack()->addWidget(footer_frame, 0);
    return str_server_time;
}

void update_footer(ObservableText* str_server_time) { str_server_time->set(server_clock_text()); }

} // namespace tavrel
