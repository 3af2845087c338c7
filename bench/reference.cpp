// The benchmark's reference: a bare Qt Widgets window with 25 fixed-size labels whose countdown texts are
// recomputed once a second on a precise timer aligned to the whole second. It is the cheapest plain way to show
// 25 changing countdowns in Qt, against which scripts/bench.sh weighs the program.
#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <array>

namespace {

constexpr int label_count = 25;

// "HH:MM:SS" until the next multiple of `period` seconds (each label its own period).
QString countdown(qint64 now_s, qint64 period) {
    const qint64 left = period - now_s % period;
    return QString::asprintf("%02lld:%02lld:%02lld", left / 3600, left / 60 % 60, left % 60);
}

class Reference final : public QWidget {
public:
    Reference() {
        auto* grid = new QGridLayout(this);
        for (int i = 0; i < label_count; ++i) {
            labels_[i] = new QLabel(QStringLiteral("00:00:00"), this);
            labels_[i]->setFixedSize(labels_[i]->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 18,
                                     labels_[i]->sizeHint().height());
            grid->addWidget(labels_[i], i % 13, i / 13);
        }
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &Reference::tick);
        tick();
    }

private:
    void tick() {
        const qint64 now_ms = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < label_count; ++i)
            labels_[i]->setText(countdown(now_ms / 1000, 3600 * (i + 1) + 60 * i));
        timer_.start(static_cast<int>(1000 - now_ms % 1000) + 4);
    }

    std::array<QLabel*, label_count> labels_{};
    QTimer timer_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Reference window;
    window.setWindowTitle(QStringLiteral("Reference"));
    window.show();
    return QApplication::exec();
}
