// The activity log: the one place where the program reports to the user in passing. Lines are stamped here
// and handed to the views (the text box under the tabs) by a signal, so code that reports needs no widget.
#pragma once

#include "clock.h"

#include <QObject>
#include <QString>

namespace tavrel {

class ActivityLog final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Stamps the text with "[%H:%M:%S] " of the computer's local time plus `adjust_time` seconds and hands the
    // line to the views in the colour. A line break in the text starts a line without a stamp of its own.
    void add(const QString& text, double adjust_time = 0, const QString& color = QStringLiteral("black"));

    // "[%H:%M:%S] " of the instant on the computer's local clock.
    static QString stamp(Instant at);

signals:
    // One new entry, stamp included, and its colour name.
    void line_added(const QString& line, const QString& color);
};

// Adds an entry to the activity log of Globals; interface thread only.
void add_activity(const QString& text, double adjust_time = 0, const QString& color = QStringLiteral("black"));

} // namespace tavrel
