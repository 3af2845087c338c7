// Observable values that widgets bind to; observers run on every write, also of an unchanged value.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <string>
#include <vector>

namespace tavrel {

class ObservableText final : public QObject {
    Q_OBJECT
public:
    explicit ObservableText(QString initial = {}, QObject* parent = nullptr) : QObject(parent), value_(std::move(initial)) {}
    const QString& get() const { return value_; }
    void set(const QString& value) {
        value_ = value;
        emit written(value_);
    }

signals:
    void written(const QString& value);

private:
    QString value_;
};

// A true/false value whose reads are safe from any thread; writes happen on the interface thread.
class ObservableBool final : public QObject {
    Q_OBJECT
public:
    explicit ObservableBool(bool initial = false, QObject* parent = nullptr) : QObject(parent), value_(initial) {}
    bool get() const { return value_.load(std::memory_order_acquire); }
    void set(bool value) {
        value_.store(value, std::memory_order_release);
        emit written(value);
    }

signals:
    void written(bool value);

private:
    std::atomic<bool> value_;
};

// One row of the event table: the countdown text and the tick state of the event's check box.
struct EventRecord {
    std::string name;
    ObservableText* time = nullptr;
    ObservableBool* variable = nullptr;
};

// One column of the event table, in display order.
using EventColumn = std::vector<EventRecord>;

} // namespace tavrel
