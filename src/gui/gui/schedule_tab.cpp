// The Schedule tab.
#include "schedule_tab.h"

#include "core/documents.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace tavrel {

QString schedule_header() {
    return QStringLiteral("Event Schedule\n\n"
                          "All times on this tab are shown in server time (GMT+3).\n"
                          "Timers on the Events tab are based on your local/actual time.\n\n"
                          "Remember that all times listed on this tab are in GMT+3 server time.\n\n") +
           document_url(Document::schedule) + QStringLiteral("\n\n");
}

namespace {

// The schedule's text area: ten lines high when first laid out; where the window is smaller (a tiling desktop's
// tile), it is lower and scrolls its text.
class ScheduleText final : public QPlainTextEdit {
public:
    explicit ScheduleText(QWidget* parent) : QPlainTextEdit(parent) {}
    QSize sizeHint() const override {
        return {QPlainTextEdit::sizeHint().width(), fontMetrics().lineSpacing() * 10 + 2 * frameWidth()};
    }
};

} // namespace

QWidget* create_schedule_frame(const TabFrames& tab_frames, int pos, const Schedule& schedule) {
    QWidget* page = tab_frames.at(static_cast<std::size_t>(pos));
    auto* page_layout = new QHBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);

    auto* frame = new QWidget(page);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(10, 5, 10, 5);
    page_layout->addWidget(frame);

    auto* text = new ScheduleText(frame);
    text->setObjectName(QStringLiteral("schedule_text"));
    text->setAccessibleName(QStringLiteral("Event schedule"));
    text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: white; }"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    text->setFont(font);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(text);

    // Plain text throughout: names and times from the document are never read as markup.
    text->setPlainText(schedule_header());
    add_activity(QStringLiteral("Events schedule loaded:\n") + document_url(Document::schedule));
    text->moveCursor(QTextCursor::End);
    text->insertPlainText(QString::fromStdString(schedule_listing(schedule)));
    text->setReadOnly(true);
    text->moveCursor(QTextCursor::Start);
    return frame;
}

} // namespace tavrel
