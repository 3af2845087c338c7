// The label for texts that change every second.
#include "live_label.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <map>

namespace tavrel {

namespace {

// Glyph caches by font, shared by every label of that font for the life of the program.
QHash<char16_t, LiveLabel::Glyph>* glyph_cache(const QFont& font);

// Characters that each stand for one glyph of their own: Latin and other scripts that neither join nor combine.
bool stands_alone(QChar c) { return c.unicode() < 0x0300 && c != QLatin1Char('\n'); }

} // namespace

LiveLabel::LiveLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    glyphs_ = glyph_cache(font());
}

void LiveLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // QLabel repaints its contents rectangle whole on every new text; this label keeps that rectangle empty and
    // repaints the characters that changed itself.
    setContentsMargins(0, 0, width(), 0);
}

void LiveLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        glyphs_ = glyph_cache(font());
        per_glyph_ = place(text(), starts_);
        update();
    }
}

void LiveLabel::show_text(const QString& value) {
    const QString before = text();
    if (value == before)
        return;
    std::vector<qreal> before_starts;
    before_starts.swap(starts_);
    const bool before_per_glyph = per_glyph_;
    setText(value);
    per_glyph_ = place(value, starts_);
    if (!per_glyph_ || !before_per_glyph) {
        update();
        return;
    }
    // The characters that differ in value or in place, old and new, in runs.
    QRegion dirty;
    const qsizetype count = std::max(before.size(), value.size());
    qreal run_from = -1, run_to = -1;
    const auto flush = [&] {
        if (run_from >= 0)
            dirty += span(run_from, run_to);
        run_from = -1;
    };
    for (qsizetype i = 0; i < count; ++i) {
        const bool in_before = i < before.size(), in_value = i < value.size();
        const auto b = static_cast<std::size_t>(i);
        if (in_before && in_value && before[i] == value[i] && before_starts[b] == starts_[b] &&
            before_starts[b + 1] == starts_[b + 1]) {
            flush();
            continue;
        }
        for (const auto& [from, to] : {in_before ? ink(before, before_starts, i) : std::pair<qreal, qreal>{},
                                       in_value ? ink(value, starts_, i) : std::pair<qreal, qreal>{}}) {
            if (from >= to)
                continue;
            run_from = run_from < 0 ? from : std::min(run_from, from);
            run_to = std::max(run_to, to);
        }
    }
    flush();
    update(dirty);
}

void LiveLabel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QString shown = text();
    if (!per_glyph_) {
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, shown);
        return;
    }
    // Only the characters whose ink meets the area to repaint.
    const QRegion& area = event->region();
    const qreal top = (height() - fontMetrics().height()) / 2.0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const auto [from, to] = ink(shown, starts_, i);
        if (from < to && area.intersects(span(from, to)))
            painter.drawStaticText(QPointF(starts_[static_cast<std::size_t>(i)], top), glyph(shown[i]).text);
    }
}

const LiveLabel::Glyph& LiveLabel::glyph(QChar c) {
    auto found = glyphs_->find(c.unicode());
    if (found == glyphs_->end()) {
        Glyph made;
        made.text.setTextFormat(Qt::PlainText);
        made.text.setText(QString(c));
        made.text.prepare(QTransform(), font());
        const QFontMetricsF metrics(font());
        made.advance = metrics.horizontalAdvance(c);
        made.ink_left = std::min(0.0, metrics.leftBearing(c));
        made.ink_right = made.advance - std::min(0.0, metrics.rightBearing(c));
        found = glyphs_->insert(c.unicode(), std::move(made));
    }
    return *found;
}

bool LiveLabel::place(const QString& value, std::vector<qreal>& starts) {
    starts.clear();
    starts.reserve(static_cast<std::size_t>(value.size()) + 1);
    // Tab stops every eight widths of an x, where a plain label puts them.
    const qreal stop = 8 * QFontMetricsF(font()).horizontalAdvance(QLatin1Char('x'));
    qreal x = 0;
    bool alone = true;
    for (const QChar c : value) {
        starts.push_back(x);
        if (c == QLatin1Char('\t'))
            x = (std::floor(x / stop) + 1) * stop;
        else if (stands_alone(c))
            x += glyph(c).advance;
        else
            alone = false;
    }
    starts.push_back(x);
    return alone;
}

std::pair<qreal, qreal> LiveLabel::ink(const QString& text, const std::vector<qreal>& starts, qsizetype index) {
    if (text[index] == QLatin1Char('\t'))
        return {};
    const qreal at = starts[static_cast<std::size_t>(index)];
    const Glyph& drawn = glyph(text[index]);
    return {at + drawn.ink_left, at + drawn.ink_right};
}

QRect LiveLabel::span(qreal from, qreal to) const {
    // A pixel either side for antialiased edges that reach past a glyph's advance.
    const int left = static_cast<int>(std::floor(from)) - 1;
    const int right = static_cast<int>(std::ceil(to)) + 1;
    return {left, 0, right - left + 1, height()};
}

void bind_live_text(LiveLabel* label, ObservableText* text) {
    label->show_text(text->get());
    QObject::connect(text, &ObservableText::written, label, &LiveLabel::show_text);
}

namespace {

QHash<char16_t, LiveLabel::Glyph>* glyph_cache(const QFont& font) {
    static std::map<QString, QHash<char16_t, LiveLabel::Glyph>> caches;
    return &caches[font.key()];
}

} // namespace

} // namespace tavrel
