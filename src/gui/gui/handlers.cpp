// Pointer bindings.
#include "handlers.h"

#include <QEvent>
#include <QMouseEvent>

namespace tavrel {

namespace {

// Shared by all hover filters, so each new entry into a bound widget replaces the last one; it
// stays null until the first.
QPoint entry_position;

class HoverFilter final : public QObject {
public:
    HoverFilter(QWidget* widget, std::function<void()> enter, std::function<void()> leave)
        : QObject(widget), enter_(std::move(enter)), leave_(std::move(leave)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter) {
            // Stored before the callback runs, so that `enter` can already read this entry's place
            // through last_entry_position().
            if (const auto* entry = dynamic_cast<QEnterEvent*>(event))
                entry_position = entry->globalPosition().toPoint();
            if (enter_)
                run_handler("pointer entry", enter_);
        } else if (event->type() == QEvent::Leave && leave_) {
            run_handler("pointer exit", leave_);
        }
        // The base filter returns false, so the widget still receives the event and its own hover
        // behaviour goes on.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> enter_, leave_;
};

class PressFilter final : public QObject {
public:
    PressFilter(QWidget* widget, std::function<void()> press, SecondPress second)
        : QObject(widget), press_(std::move(press)), second_(second) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends two quick clicks as press, release, double click, release: `press_` runs once
        // when the second is ignored, twice when it counts.
        const bool press = event->type() == QEvent::MouseButtonPress ||
                           (event->type() == QEvent::MouseButtonDblClick && second_ == SecondPress::counts);
        // The type test must come first: it is what makes the cast to QMouseEvent valid.
        if (press && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            run_handler("mouse press", press_);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> press_;
    SecondPress second_;
};

} // namespace

void bind_hover(QWidget* widget, std::function<void()> enter, std::function<void()> leave) {
    // The widget owns the filter as its parent. Binding again adds a filter beside the earlier
    // one, and both then run.
    widget->installEventFilter(new HoverFilter(widget, std::move(enter), std::move(leave)));
}

QPoint last_entry_position() { return entry_position; }

void bind_left_press(QWidget* widget, std::function<void()> press, SecondPress second) {
    widget->installEventFilter(new PressFilter(widget, std::move(press), second));
}

} // namespace tavrel
