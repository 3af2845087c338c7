// The main window, its tab bar and the activity log.
#include "window.h"

#include "core/global_vars.h"
#include "gui/handlers.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tavrel {

namespace {

// The text style for a colour, named "tag_" and the colour's name.
QTextCharFormat colour_style(const QString& color) {
    QTextCharFormat style;
    style.setForeground(QColor::fromString(color));
    style.setProperty(QTextFormat::UserProperty, QString(QStringLiteral("tag_") + color));
    return style;
}

} // namespace

RootWindow::RootWindow() : stack_(new QVBoxLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
}

void RootWindow::place_frame_at(const QPoint& corner) {
    // A position given before the native window is made is taken as the frame's; the toolkit hands the window
    // manager that choice (on X11, the window's gravity) when it makes the native window, and cannot change it
    // afterwards. The frame's size is unknown until the window is shown. So a native window made in advance, still
    // unshown, is let go and made again with the frame's place.
    if (testAttribute(Qt::WA_WState_Created) && !isVisible()) {
        destroy();
        move(corner);
        winId();
    } else {
        move(corner);
    }
}

void RootWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (close_handler)
        run_handler("close request", close_handler);
}

TabFrames create_tab_frames(RootWindow* root) {
    auto* tab_bar = new QTabWidget(root);
    tab_bar->setObjectName(QStringLiteral("tab_bar"));
    TabFrames pages{};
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
    const int frame = 2 * view->frameWidth() + 2 * static_cast<int>(view->document()->documentMargin());
    view->setFixedHeight(metrics.lineSpacing() * 5 + frame);
    view->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * 40 + frame);
    layout->addWidget(view);
    root->stack()->addWidget(area, 0);

    view->setPlainText(QStringLiteral("~~~ ") + Globals::application_name + QStringLiteral(" ~~~"));

    auto* log = new ActivityLog(root);
    QObject::connect(log, &ActivityLog::line_added, view, [view](const QString& line, const QString& color) {
        // The view stays read-only for the user; the program writes through a cursor at its end.
        QTextCursor cursor(view->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QLatin1Char('\n') + line, colour_style(color));
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        view->moveCursor(QTextCursor::End);
        view->ensureCursorVisible();
    });
    return log;
}

} // namespace tavrel
