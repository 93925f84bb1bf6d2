/*
 * Collects GNSS statistics in a TStatsEngine and shows them: live NMEA sentences and restarts go
 * straight into the engine, while "Open Log..." resets it and feeds a file through logRun_ in 4
 * MiB slices, one per pass of a zero-interval timer. Live input only sets a dirty flag, and a
 * one-second timer refreshes the tables and charts when that flag is set and the window is
 * visible. The two time charts and the deviation map hold a reference to the window's engine and
 * read it each time they paint. While a log is loading, live input is ignored, and restartFromLog
 * cancels that load and reports false to its callback.
 */
#include "views/statistics_window.h"

#include "nmea/nmea_decoder.h"
#include "stats/stats_report.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace tarvos {

namespace {

using namespace stats;

// Each slice-timer tick reads at most this many bytes, so the event loop runs between slices of a
// large log.
constexpr qint64 SliceBytes = 4 * 1024 * 1024;

// The fixed colour of each constellation. Unknown, or any value the switch does not list, falls
// through to grey.
QColor SystemColour(TGnssSystem s)
{
    switch (s) {
    case TGnssSystem::GPS: return QColor(0, 140, 0);
    case TGnssSystem::GLONASS: return QColor(200, 0, 0);
    case TGnssSystem::Galileo: return QColor(0, 70, 220);
    case TGnssSystem::BeiDou: return QColor(200, 160, 0);
    case TGnssSystem::QZSS: return QColor(140, 0, 180);
    case TGnssSystem::NavIC: return QColor(240, 120, 0);
    case TGnssSystem::Unknown: break;
    }
    return QColor(110, 110, 110);
}

// The system's letter, then the PRN padded to two digits, then "/id" only when the signal id is
// nonzero. For example, PRN 7 with signal 0 gives the letter followed by "07". fillSatelliteChoice
// keys remembered check states by this text.
QString SignalName(const TSignalKey& k)
{
    QString name = QStringLiteral("%1%2").arg(QChar(GnssSystemLetter[static_cast<std::size_t>(k.System)])).arg(k.Prn, 2, 10, QChar('0'));
    if (k.SignalId != 0)
        name += QStringLiteral("/%1").arg(k.SignalId);
    return name;
}

// Floors the seconds and wraps the hours at 24. For example, 90061.7 becomes 90061, which gives 25
// h (shown as 01), 1501 min (01) and 1 s, so "01:01:01".
QString ClockText(double seconds)
{
    const auto s = static_cast<long long>(std::floor(seconds));
    return QStringLiteral("%1:%2:%3")
        .arg((s / 3600) % 24, 2, 10, QChar('0'))
        .arg((s / 60) % 60, 2, 10, QChar('0'))
        .arg(s % 60, 2, 10, QChar('0'));
}

// A step of 1, 2 or 5 times a power of ten giving about `ticks` ticks over span.
double NiceStep(double span, int ticks)
{
    // The negated test also catches zero, negative and NaN spans, which all get a step of 1.
    if (!(span > 0))
        return 1;
    // Example: span 37 with 5 ticks gives raw 7.4 and power 1. The values 1, 2 and 5 are too
    // small, so the step is 10. The step is never below raw, so there are at most about `ticks`
    // intervals.
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

// A chart of series over time: a frame, a time axis and a value axis.
class TimeChart : public QWidget {
public:
    // The white background is set through the palette, with auto-fill so Qt paints it before
    // paintEvent runs.
    TimeChart(QString title, QString unit, QWidget* parent) : QWidget(parent), title_(std::move(title)), unit_(std::move(unit))
    {
        setMinimumSize(320, 160);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    // The series pointer is not owned. Lines() rebuilds this list on each paint, so the pointer is
    // only used during that paint.
    struct TLine {
        const TSeries* series;
        QColor colour;
        qreal width;
        double offset;   // subtracted from each value
        QString name;
    };
    // The lines to draw and the value range; the time range follows the lines.
    virtual std::vector<TLine> Lines() const = 0;
    virtual std::pair<double, double> ValueRange(const std::vector<TLine>& lines) const = 0;

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const std::vector<TLine> lines = Lines();
        // The margins leave 56 px on the left for value labels, 12 px on the right, 22 px on top
        // for the title and 28 px below for clock labels.
        const QRectF plot(56, 22, width() - 56 - 12, height() - 22 - 28);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 2, width(), 18), Qt::AlignHCenter, title_);
        p.setPen(QColor(160, 160, 160));
        p.drawRect(plot);

        // The time range spans the first point of the earliest series to the last point of the
        // latest one. Each series' front is taken as its earliest point and its back as its
        // latest. Empty series are skipped.
        double t0 = 0, t1 = 0;
        bool any = false;
        for (const TLine& l : lines) {
            if (l.series->Points().empty())
                continue;
            t0 = any ? std::min(t0, l.series->Points().front().T) : l.series->Points().front().T;
            t1 = any ? std::max(t1, l.series->Points().back().T) : l.series->Points().back().T;
            any = true;
        }
        if (!any) {
            p.setPen(QColor(120, 120, 120));
            p.drawText(plot, Qt::AlignCenter, QStringLiteral("no data yet"));
            return;
        }
        // Forces at least 10 seconds, so a single sample still gets a span and x() never divides
        // by zero.
        if (t1 - t0 < 10)
            t1 = t0 + 10;
        // Plain variables, not a structured binding: the scale lambdas below
        // capture them.
        const std::pair<double, double> range = ValueRange(lines);
        const double v0 = range.first;
        double v1 = range.second;
        // The negated test also catches NaN, and widens an empty or inverted range to one unit.
        if (!(v1 > v0))
            v1 = v0 + 1;
        // These map a time or value to pixels, with y inverted because screen y grows downward.
        // With values 0 to 60 and a plot 100 px tall, 30 lands 50 px above the bottom.
        auto x = [&](double t) { return plot.left() + (t - t0) / (t1 - t0) * plot.width(); };
        auto y = [&](double v) { return plot.bottom() - (v - v0) / (v1 - v0) * plot.height(); };

        // Grid and axes.
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        p.setFont(small);
        const double vStep = NiceStep(v1 - v0, 5);
        // Lines start at the first multiple of the step at or above v0. The 1e-9 slack keeps the
        // last line despite the error that repeated additions build up. For 0 to 60, NiceStep(60,
        // 5) gives 20, so the lines are at 0, 20, 40 and 60.
        for (double v = std::ceil(v0 / vStep) * vStep; v <= v1 + 1e-9; v += vStep) {
            p.setPen(QColor(230, 230, 230));
            p.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
            p.setPen(Qt::black);
            p.drawText(QRectF(0, y(v) - 8, plot.left() - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(v, 'g', 4));
        }
        const double tStep = NiceStep(t1 - t0, 5);
        // Time ticks follow the same rule and are labelled as time of day through ClockText.
        for (double t = std::ceil(t0 / tStep) * tStep; t <= t1 + 1e-9; t += tStep) {
            p.setPen(QColor(230, 230, 230));
            p.drawLine(QPointF(x(t), plot.top()), QPointF(x(t), plot.bottom()));
            p.setPen(Qt::black);
            p.drawText(QRectF(x(t) - 40, plot.bottom() + 2, 80, 14), Qt::AlignHCenter, ClockText(t));
        }
        // Turning -90 degrees writes the unit bottom-to-top along the left margin. save and
        // restore keep the turn from reaching the drawing that follows.
        p.save();
        p.translate(12, plot.center().y());
        p.rotate(-90);
        p.drawText(QRectF(-60, -10, 120, 14), Qt::AlignCenter, unit_);
        p.restore();

        // Clipping keeps values outside the range from painting over the axis labels.
        p.setClipRect(plot);
        int legend = 0;
        for (const TLine& l : lines) {
            const auto& points = l.series->Points();
            if (points.empty())
                continue;
            QPainterPath path;
            path.moveTo(x(points[0].T), y(points[0].V - l.offset));
            for (std::size_t i = 1; i < points.size(); ++i)
                path.lineTo(x(points[i].T), y(points[i].V - l.offset));
            p.setPen(QPen(l.colour, l.width));
            p.drawPath(path);
            if (!l.name.isEmpty()) {
                // Legend entries go six to a row, 70 px apart, with rows 14 px apart. Only named
                // lines take a slot.
                p.drawText(QPointF(plot.left() + 6 + 70 * (legend % 6), plot.top() + 14 + 14 * (legend / 6)), l.name);
                ++legend;
            }
        }
    }

private:
    QString title_, unit_;
};

} // namespace

// Draws each constellation's top-four series as a thick line, plus a thinner, lighter line for
// each signal listed in `chosen`.
class Cn0HistoryChart : public TimeChart {
public:
    Cn0HistoryChart(const TStatsEngine& engine, QWidget* parent)
        : TimeChart(QStringLiteral("C/N0 history"), QStringLiteral("C/N0 (dB-Hz)"), parent), engine_(engine)
    {
    }
    // Filled by the window whenever a check in its satellite list changes. Keys the engine's C/N0
    // map no longer holds are skipped when drawing.
    std::vector<TSignalKey> chosen;

protected:
    std::vector<TLine> Lines() const override
    {
        std::vector<TLine> lines;
        for (const auto& [system, series] : engine_.TopFour())
            lines.push_back({&series, SystemColour(system), 2.5, 0,
                             QStringLiteral("%1 top 4").arg(QString::fromLatin1(GnssSystemText[static_cast<std::size_t>(system)].data(),
                                                                                static_cast<int>(GnssSystemText[static_cast<std::size_t>(system)].size())))});
        int i = 0;
        for (const TSignalKey& key : chosen) {
            const auto it = engine_.Cn0().find(key);
            if (it == engine_.Cn0().end())
                continue;
            // The shade cycles through lighter(130), 150, 170 and 190. i counts only keys that
            // were found, so the cycle follows the drawn lines.
            QColor c = SystemColour(key.System).lighter(130 + 20 * (i++ % 4));
            lines.push_back({&it->second, c, 1.0, 0, SignalName(key)});
        }
        return lines;
    }
    // A fixed 0 to 60 dB-Hz, whatever the data.
    std::pair<double, double> ValueRange(const std::vector<TLine>&) const override { return {0, 60}; }

private:
    const TStatsEngine& engine_;
};

// The up component of each fix, less the reference's up, over time.
class HeightErrorChart : public TimeChart {
public:
    HeightErrorChart(const TStatsEngine& engine, QWidget* parent)
        : TimeChart(QStringLiteral("Height error (up from the reference)"), QStringLiteral("metres"), parent), engine_(engine)
    {
    }

protected:
    std::vector<TLine> Lines() const override
    {
        // The offset is read at each paint, so setting a new reference shifts the whole line at
        // the next repaint.
        return {{&engine_.UpSeries(), QColor(0, 90, 160), 1.0, engine_.ReferenceEnu().Up, QString()}};
    }
    // Symmetric about zero: the largest absolute deviation times 1.1, and at least 0.01 m. lo and
    // hi start at 0, so zero is always inside. For example, -0.3 to 0.5 gives ±0.55. This needs
    // lines[0], which Lines() always supplies here.
    std::pair<double, double> ValueRange(const std::vector<TLine>& lines) const override
    {
        double lo = 0, hi = 0;
        for (const auto& p : engine_.UpSeries().Points()) {
            lo = std::min(lo, p.V - lines[0].offset);
            hi = std::max(hi, p.V - lines[0].offset);
        }
        const double m = std::max(std::fabs(lo), std::fabs(hi)) * 1.1;
        return {-std::max(m, 0.01), std::max(m, 0.01)};
    }

private:
    const TStatsEngine& engine_;
};

// East/north scatter around the reference, equal scale on both axes.
class DeviationMap : public QWidget {
public:
    // The scatter widget: a fixed minimum size of 300 by 300 and a white background set through
    // the palette.
    DeviationMap(const TStatsEngine& engine, QWidget* parent) : QWidget(parent), engine_(engine)
    {
        setMinimumSize(300, 300);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawText(QRectF(0, 2, width(), 18), Qt::AlignHCenter, QStringLiteral("Deviation map (east / north)"));
        // The smaller of the free width and height, so the plot is square and metres east and
        // north share one scale.
        const double side = std::min(width() - 56 - 12, height() - 22 - 30);
        const QRectF plot(56, 22, side, side);
        p.setPen(QColor(160, 160, 160));
        p.drawRect(plot);
        const TPositionSummary s = engine_.Positions();
        // With no fixes, only the frame and a notice are drawn.
        if (s.Fixes == 0) {
            p.setPen(QColor(120, 120, 120));
            p.drawText(plot, Qt::AlignCenter, QStringLiteral("no fix yet"));
            return;
        }
        const std::vector<TStatsEngine::TScatterPoint> points = engine_.Scatter();
        // The half-width holds the CEP95 circle and nearly every point.
        std::vector<double> extent;
        extent.reserve(points.size());
        for (const auto& q : points)
            extent.push_back(std::max(std::fabs(q.East), std::fabs(q.North)));
        double half = s.Cep95 * 1.25;
        if (!extent.empty()) {
            // The 99.5th percentile by nth_element, clamped to the last index. With 200 points or
            // fewer the index is the last, so the farthest point sets the size. With 1000 points
            // it is index 995.
            const std::size_t at = std::min(extent.size() - 1, extent.size() * 995 / 1000);
            std::nth_element(extent.begin(), extent.begin() + static_cast<std::ptrdiff_t>(at), extent.end());
            half = std::max(half, extent[at] * 1.05);
        }
        // The half-width is the largest of CEP95 × 1.25, the percentile × 1.05 and 0.01 m.
        half = std::max(half, 0.01);
        // Rounds the half-width up to a whole number of grid steps, so the grid lines land on the
        // frame. Example: half 0.37 gives a span of 0.74, a raw step of 0.185 and a step of 0.2,
        // so half becomes 0.4 with lines at -0.4, -0.2, 0, 0.2 and 0.4.
        const double step = NiceStep(2 * half, 4);
        half = std::ceil(half / step) * step;
        const double scale = side / (2 * half);
        const QPointF centre = plot.center();
        // Converts east and north metres to pixels about the centre, with north upward.
        auto at = [&](double e, double n) { return QPointF(centre.x() + e * scale, centre.y() - n * scale); };

        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        p.setFont(small);
        for (double v = -half; v <= half + 1e-9; v += step) {
            p.setPen(QColor(232, 232, 232));
            p.drawLine(at(v, -half), at(v, half));
            p.drawLine(at(-half, v), at(half, v));
            p.setPen(Qt::black);
            p.drawText(QRectF(at(v, -half).x() - 30, plot.bottom() + 2, 60, 14), Qt::AlignHCenter, QString::number(v, 'g', 4));
            p.drawText(QRectF(0, at(0, v).y() - 8, plot.left() - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(v, 'g', 4));
        }
        p.drawText(QRectF(plot.left(), plot.bottom() + 14, side, 14), Qt::AlignHCenter, QStringLiteral("east (m)"));
        p.save();
        p.translate(10, plot.center().y());
        p.rotate(-90);
        p.drawText(QRectF(-40, -8, 80, 14), Qt::AlignCenter, QStringLiteral("north (m)"));
        p.restore();

        p.setClipRect(plot);
        // At most about 20 000 dots: every k-th sample beyond that.
        const std::size_t every = std::max<std::size_t>(1, points.size() / 20000);
        p.setPen(Qt::NoPen);
        // Dots are fainter when there are more than 2000 points, so dense areas read darker.
        p.setBrush(QColor(0, 90, 200, points.size() > 2000 ? 70 : 150));
        for (std::size_t i = 0; i < points.size(); i += every)
            p.drawEllipse(at(points[i].East, points[i].North), 1.6, 1.6);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 150, 0), 1.8));
        // The CEP circles are radii in metres times the scale, centred on the plot's centre, which
        // is the reference.
        p.drawEllipse(centre, s.Cep50 * scale, s.Cep50 * scale);
        p.setPen(QPen(QColor(220, 120, 0), 1.8));
        p.drawEllipse(centre, s.Cep95 * scale, s.Cep95 * scale);
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(centre + QPointF(-8, 0), centre + QPointF(8, 0));
        p.drawLine(centre + QPointF(0, -8), centre + QPointF(0, 8));
        p.setClipping(false);
        p.setPen(QColor(0, 150, 0));
        p.drawText(QPointF(plot.left() + 6, plot.top() + 14), QStringLiteral("CEP50 %1 m").arg(s.Cep50, 0, 'f', 3));
        p.setPen(QColor(220, 120, 0));
        p.drawText(QPointF(plot.left() + 6, plot.top() + 28), QStringLiteral("CEP95 %1 m").arg(s.Cep95, 0, 'f', 3));
        p.setPen(Qt::red);
        p.drawText(QPointF(plot.left() + 6, plot.top() + 42),
                   s.ReferenceIsMean ? QStringLiteral("+ reference: mean") : QStringLiteral("+ reference: typed"));
    }

private:
    const TStatsEngine& engine_;
};

// Builds the toolbar, the charts, the satellite list and both tables. logRun_ is built around the
// window's own engine. The slice timer is created stopped, with interval 0, so once started it
// fires on every pass of the event loop.
StatisticsWindow::StatisticsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), logRun_(engine_)
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("Statistics"));
    resize(1180, 800);

    auto* top = new QHBoxLayout;
    fromMean_ = new QPushButton(QStringLiteral("Reference from mean"), this);
    referenceBox_ = new QLineEdit(this);
    referenceBox_->setPlaceholderText(QStringLiteral("latitude, longitude, height"));
    referenceBox_->setMinimumWidth(240);
    setReference_ = new QPushButton(QStringLiteral("Set reference"), this);
    reset_ = new QPushButton(QStringLiteral("Reset"), this);
    export_ = new QPushButton(QStringLiteral("Export CSV"), this);
    openLog_ = new QPushButton(QStringLiteral("Open Log..."), this);
    sourceLabel_ = new QLabel(QStringLiteral("Live"), this);
    top->addWidget(fromMean_);
    top->addWidget(referenceBox_);
    top->addWidget(setReference_);
    top->addSpacing(12);
    top->addWidget(reset_);
    top->addWidget(export_);
    top->addWidget(openLog_);
    top->addSpacing(12);
    top->addWidget(sourceLabel_, 1);

    cn0Chart_ = new Cn0HistoryChart(engine_, this);
    heightChart_ = new HeightErrorChart(engine_, this);
    map_ = new DeviationMap(engine_, this);
    satellites_ = new QListWidget(this);
    satellites_->setMaximumWidth(110);
    satellites_->setToolTip(QStringLiteral("Satellites whose C/N0 the history shows"));

    figures_ = new QTableWidget(0, 2, this);
    figures_->setObjectName(QStringLiteral("figures"));
    figures_->setHorizontalHeaderLabels({QStringLiteral("Figure"), QStringLiteral("Value")});
    figures_->verticalHeader()->hide();
    figures_->horizontalHeader()->setStretchLastSection(true);
    figures_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    restarts_ = new QTableWidget(0, 4, this);
    restarts_->setObjectName(QStringLiteral("restarts"));
    restarts_->setHorizontalHeaderLabels(
        {QStringLiteral("Restart"), QStringLiteral("Sent at"), QStringLiteral("Time to fix"), QStringLiteral("")});
    restarts_->verticalHeader()->hide();
    restarts_->horizontalHeader()->setStretchLastSection(true);
    restarts_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* charts = new QVBoxLayout;
    auto* cn0Row = new QHBoxLayout;
    cn0Row->addWidget(cn0Chart_, 1);
    cn0Row->addWidget(satellites_);
    charts->addLayout(cn0Row, 3);
    charts->addWidget(heightChart_, 2);
    charts->addWidget(restarts_, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(map_, 3);
    right->addWidget(figures_, 2);
    auto* body = new QHBoxLayout;
    body->addLayout(charts, 3);
    body->addLayout(right, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(1000);
    // Refreshes only when something changed since the last refresh and the window is shown.
    // showEvent covers the refresh when the window appears.
    connect(refreshTimer_, &QTimer::timeout, this, [this] {
        if (dirty_ && isVisible())
            refresh();
    });
    refreshTimer_->start();
    sliceTimer_ = new QTimer(this);
    sliceTimer_->setInterval(0);
    connect(sliceTimer_, &QTimer::timeout, this, &StatisticsWindow::readSlice);

    // Only when the engine accepts a mean reference does the box show it, with 8 decimals for
    // latitude and longitude and 3 for height.
    connect(fromMean_, &QPushButton::clicked, this, [this] {
        if (engine_.ReferenceFromMean()) {
            const TGeodetic r = engine_.Positions().Reference;
            referenceBox_->setText(QStringLiteral("%1, %2, %3").arg(r.Latitude, 0, 'f', 8).arg(r.Longitude, 0, 'f', 8).arg(r.Height, 0, 'f', 3));
            refresh();
        }
    });
    connect(setReference_, &QPushButton::clicked, this, [this] { setReferenceText(referenceBox_->text()); });
    connect(referenceBox_, &QLineEdit::returnPressed, this, [this] { setReferenceText(referenceBox_->text()); });
    // Clears every sample and names the source as live again.
    connect(reset_, &QPushButton::clicked, this, [this] {
        engine_.Reset();
        sourceLabel_->setText(QStringLiteral("Live"));
        refresh();
    });
    // An empty folder means the dialog was cancelled. exportCsv returns empty on success, so any
    // text it returns is shown as a warning.
    connect(export_, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Export CSV"));
        if (folder.isEmpty())
            return;
        const QString error = exportCsv(folder);
        if (!error.isEmpty())
            QMessageBox::warning(this, QStringLiteral("Export CSV"), error);
    });
    connect(openLog_, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Log"), QString(),
                                                          QStringLiteral("NMEA log (*.txt *.log *.nmea);;All files (*)"));
        if (!path.isEmpty())
            loadLog(path);
    });
    // Rebuilds `chosen` from every checked item's stored system, PRN and signal id, in list order.
    // The stored values come from fillSatelliteChoice.
    connect(satellites_, &QListWidget::itemChanged, this, [this] {
        cn0Chart_->chosen.clear();
        for (int i = 0; i < satellites_->count(); ++i) {
            QListWidgetItem* item = satellites_->item(i);
            if (item->checkState() == Qt::Checked) {
                const QList<QVariant> v = item->data(Qt::UserRole).toList();
                cn0Chart_->chosen.push_back({static_cast<TGnssSystem>(v[0].toInt()), static_cast<std::uint16_t>(v[1].toInt()),
                                             static_cast<std::uint8_t>(v[2].toInt())});
            }
        }
        cn0Chart_->update();
    });
    refresh();
}

StatisticsWindow::~StatisticsWindow() = default;

// Refreshes on showing, because the timer skips refreshes while the window is hidden.
void StatisticsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

// Updates clock_ from the sentence before the engine reads clock_.Now(), so the sample carries the
// time after this sentence.
void StatisticsWindow::sentenceDecoded(TSentenceKind kind, const TwsNMEA& decoder)
{
    if (loading())
        return;   // the log being read owns the engine until it ends
    clock_.Take(kind, decoder);
    engine_.OnSentence(kind, decoder, clock_.Now());
    dirty_ = true;
}

// A restart is stamped with the current clock time and matched to fixes by the engine.
void StatisticsWindow::restartSent(TRestartKind kind)
{
    if (loading())
        return;
    engine_.OnRestart(kind, clock_.Now());
    dirty_ = true;
}

// Cancels a load by stopping the timer and closing the file. std::exchange empties loadDone_
// before calling it, so it runs once and readSlice finds nothing to call. Then the engine is
// reset, refilled from the text before the restart, and clock_ is taken from logRun_ so that live
// time continues from the log's.
void StatisticsWindow::restartFromLog(std::string_view before, const QString& source)
{
    // A log still being read by "Open Log..." gives way to the replay.
    if (loading()) {
        sliceTimer_->stop();
        file_.reset();
        if (auto done = std::exchange(loadDone_, {}))
            done(false);
    }
    engine_.Reset();
    logRun_.BeginStream();
    logRun_.Feed(before);
    clock_ = logRun_.Clock();
    // The name is escaped because this label also shows HTML, as loadLog's error does.
    sourceLabel_->setText(source.toHtmlEscaped());
    dirty_ = true;
}

// If the file cannot be opened, the engine keeps its samples and done gets false. If it opens, the
// engine is reset and the file, its size, the callback and the path (as a dynamic property) are
// kept for readSlice.
void StatisticsWindow::loadLog(const QString& path, std::function<void(bool)> done)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        // Said where the source is named; the samples so far stay.
        sourceLabel_->setText(QStringLiteral("<span style='color:#b00000'>Cannot read %1: %2</span>")
                                  .arg(path.toHtmlEscaped(), file->errorString().toHtmlEscaped()));
        if (done)
            done(false);
        return;
    }
    engine_.Reset();
    logRun_.BeginStream();
    file_ = std::move(file);
    fileSize_ = file_->size();
    loadDone_ = std::move(done);
    sourceLabel_->setText(QStringLiteral("Reading %1 …").arg(path));
    setProperty("logPath", path);
    sliceTimer_->start();
}

// Each tick feeds one slice to logRun_. Loading continues while a read returns bytes and the file
// is not at its end. The load counts as failed only when a read returns nothing and the file
// reports an error.
void StatisticsWindow::readSlice()
{
    if (!file_) {
        sliceTimer_->stop();
        return;
    }
    const QByteArray bytes = file_->read(SliceBytes);
    if (!bytes.isEmpty())
        logRun_.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    const QString path = property("logPath").toString();
    const bool failed = bytes.isEmpty() && file_->error() != QFileDevice::NoError;
    if (!bytes.isEmpty() && !file_->atEnd()) {
        // Progress is computed in qint64. For example, a 10 MiB file after its first 4 MiB slice
        // shows 40 %.
        const int percent = fileSize_ > 0 ? static_cast<int>(100 * file_->pos() / fileSize_) : 0;
        sourceLabel_->setText(QStringLiteral("Reading %1 … %2 %").arg(path).arg(percent));
        return;
    }
    sliceTimer_->stop();
    file_.reset();
    sourceLabel_->setText(failed ? QStringLiteral("Could not read all of %1").arg(path)
                                 : QStringLiteral("Log: %1 (%2 sentences)").arg(path).arg(logRun_.Sentences()));
    refresh();
    // The callback is moved out and loadDone_ cleared before the call, so a callback that starts
    // another load can set its own without it being overwritten.
    if (loadDone_) {
        auto done = std::move(loadDone_);
        loadDone_ = {};
        done(!failed);
    }
}

// Strips spaces and passes the Latin-1 bytes to ParseReference. Bad text turns the box pink, sets
// a tooltip giving the ranges and returns false, leaving the engine's reference as it was. Good
// text turns the box white, sets the reference and refreshes.
bool StatisticsWindow::setReferenceText(const QString& text)
{
    QString compact = text;
    compact.remove(QChar(' '));
    const QByteArray bytes = compact.toLatin1();
    const auto reference = ParseReference(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QPalette p = referenceBox_->palette();
    p.setColor(QPalette::Base, reference ? Qt::white : QColor(255, 210, 210));
    referenceBox_->setPalette(p);
    if (!reference) {
        referenceBox_->setToolTip(QStringLiteral("latitude (-90 to 90), longitude (-180 to 180), height in metres"));
        return false;
    }
    referenceBox_->setToolTip(QString());
    engine_.SetReference(reference);
    refresh();
    return true;
}

QString StatisticsWindow::exportCsv(const QString& folder)
{
    return QString::fromStdString(WriteCsvFiles(engine_, folder.toStdString()));
}

QString StatisticsWindow::sourceText() const { return sourceLabel_->text(); }

// Returns the second column of the first row whose first column equals the name, or an empty
// string if there is no such row or cell.
QString StatisticsWindow::figureText(const QString& name) const
{
    for (int r = 0; r < figures_->rowCount(); ++r)
        if (figures_->item(r, 0) && figures_->item(r, 0)->text() == name)
            return figures_->item(r, 1) ? figures_->item(r, 1)->text() : QString();
    return {};
}

void StatisticsWindow::refresh()
{
    // The flag is cleared first, so the timer does not refresh again until new input arrives.
    dirty_ = false;
    fillFigures();
    fillRestarts();
    fillSatelliteChoice();
    cn0Chart_->update();
    heightChart_->update();
    map_->update();
}

void StatisticsWindow::fillFigures()
{
    const TPositionSummary s = engine_.Positions();
    std::vector<std::pair<QString, QString>> rows;
    auto metres = [](double v) { return QStringLiteral("%1 m").arg(v, 0, 'f', 3); };
    rows.emplace_back(QStringLiteral("Fixes"), QString::number(s.Fixes));
    // The reference row shows when there are fixes, or when the reference was typed rather than
    // taken from the mean.
    if (s.Fixes > 0 || !s.ReferenceIsMean)
        rows.emplace_back(QStringLiteral("Reference"), QStringLiteral("%1 %2, %3, %4 m")
                                                           .arg(s.ReferenceIsMean ? QStringLiteral("(mean)") : QStringLiteral("(typed)"))
                                                           .arg(s.Reference.Latitude, 0, 'f', 8)
                                                           .arg(s.Reference.Longitude, 0, 'f', 8)
                                                           .arg(s.Reference.Height, 0, 'f', 3));
    if (s.Fixes > 0) {
        rows.emplace_back(QStringLiteral("CEP50"), metres(s.Cep50));
        rows.emplace_back(QStringLiteral("CEP95"), metres(s.Cep95));
        rows.emplace_back(QStringLiteral("2DRMS"), metres(s.Drms2));
        rows.emplace_back(QStringLiteral("Vertical 50 %"), metres(s.Vertical50));
        rows.emplace_back(QStringLiteral("Vertical 95 %"), metres(s.Vertical95));
        rows.emplace_back(QStringLiteral("Mean east / north / up"), QStringLiteral("%1 / %2 / %3 m")
                                                                      .arg(s.Mean.East, 0, 'f', 3)
                                                                      .arg(s.Mean.North, 0, 'f', 3)
                                                                      .arg(s.Mean.Up, 0, 'f', 3));
        rows.emplace_back(QStringLiteral("Std. dev. east / north / up"), QStringLiteral("%1 / %2 / %3 m")
                                                                           .arg(s.StdDev.East, 0, 'f', 3)
                                                                           .arg(s.StdDev.North, 0, 'f', 3)
                                                                           .arg(s.StdDev.Up, 0, 'f', 3));
        // A row for the percentile cell size appears only when the engine's figures are not exact.
        if (!s.Exact)
            rows.emplace_back(QStringLiteral("Percentile cells"), metres(s.Resolution));
    }
    const auto& quality = engine_.QualityEpochs();
    std::uint64_t total = 0;
    for (auto q : quality)
        total += q;
    // Each quality is shown as a share of all quality epochs. Only nonzero counts get a row, so
    // total is above zero whenever a division happens.
    for (std::size_t q = 0; q < quality.size(); ++q)
        if (quality[q] > 0)
            rows.emplace_back(QStringLiteral("Quality %1").arg(QString::fromLatin1(QualityName(q).data(), static_cast<int>(QualityName(q).size()))),
                              QStringLiteral("%1 %").arg(100.0 * static_cast<double>(quality[q]) / static_cast<double>(total), 0, 'f', 1));
    const auto& types = engine_.FixTypeEpochs();
    // Fix type 0 is left out of both the total and the rows, so the shares are of types 1 to 3.
    total = types[1] + types[2] + types[3];
    for (std::size_t f = 1; f < types.size(); ++f)
        if (types[f] > 0)
            rows.emplace_back(QStringLiteral("Fix type %1").arg(QString::fromLatin1(FixTypeName(f).data(), static_cast<int>(FixTypeName(f).size()))),
                              QStringLiteral("%1 %").arg(100.0 * static_cast<double>(types[f]) / static_cast<double>(total), 0, 'f', 1));
    for (const auto& [system, series] : engine_.TopFour())
        rows.emplace_back(QStringLiteral("%1 C/N0 top 4 mean").arg(QString::fromLatin1(GnssSystemText[static_cast<std::size_t>(system)].data(),
                                                                                      static_cast<int>(GnssSystemText[static_cast<std::size_t>(system)].size()))),
                          QStringLiteral("%1 dB-Hz").arg(series.Summary().Mean, 0, 'f', 1));

    // Existing cells are reused and extra rows are dropped by setRowCount, so the table is not
    // rebuilt on each refresh.
    figures_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < 2; ++c) {
            const QString& text = c == 0 ? rows[static_cast<std::size_t>(r)].first : rows[static_cast<std::size_t>(r)].second;
            QTableWidgetItem* item = figures_->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                figures_->setItem(r, c, item);
            }
            item->setText(text);
        }
    }
    figures_->resizeColumnToContents(0);
}

// One row for each restart in the engine's order, with "no fix" where no time to fix was recorded,
// then one summary row for each restart kind that has results.
void StatisticsWindow::fillRestarts()
{
    const auto& list = engine_.Restarts();
    std::vector<std::array<QString, 4>> rows;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TRestart& r = list[i];
        rows.push_back({QString::fromLatin1(RestartName(r.Kind).data(), static_cast<int>(RestartName(r.Kind).size())),
                        ClockText(r.SentAt),
                        r.TimeToFix ? QStringLiteral("%1 s").arg(*r.TimeToFix, 0, 'f', 1) : QStringLiteral("no fix"),
                        QString()});
    }
    for (TRestartKind kind : {TRestartKind::Hot, TRestartKind::Cold, TRestartKind::Factory}) {
        const TTtffSummary s = engine_.TimeToFix(kind);
        if (s.Count == 0)
            continue;
        rows.push_back({QStringLiteral("%1 (%2)").arg(QString::fromLatin1(RestartName(kind).data(), static_cast<int>(RestartName(kind).size()))).arg(s.Count),
                        QStringLiteral("summary"),
                        QStringLiteral("median %1 s").arg(s.Median, 0, 'f', 1),
                        QStringLiteral("min %1  p90 %2  max %3 s").arg(s.Min, 0, 'f', 1).arg(s.P90, 0, 'f', 1).arg(s.Max, 0, 'f', 1)});
    }
    restarts_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < 4; ++c) {
            QTableWidgetItem* item = restarts_->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                restarts_->setItem(r, c, item);
            }
            item->setText(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
        }
}

void StatisticsWindow::fillSatelliteChoice()
{
    // Adds the satellite signals seen since the last time; the choice stays.
    if (satellites_->count() == static_cast<int>(engine_.Cn0().size()))
        return;
    // Remembers each item's check by its text. For new names, operator[] gives false, so they
    // start unchecked.
    std::map<QString, bool> checked;
    for (int i = 0; i < satellites_->count(); ++i)
        checked[satellites_->item(i)->text()] = satellites_->item(i)->checkState() == Qt::Checked;
    // The blocker stops itemChanged from firing for each item cleared or added, so `chosen` keeps
    // its keys during the rebuild.
    const QSignalBlocker block(satellites_);
    satellites_->clear();
    for (const auto& [key, series] : engine_.Cn0()) {
        auto* item = new QListWidgetItem(SignalName(key), satellites_);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(checked[item->text()] ? Qt::Checked : Qt::Unchecked);
        // Stores the system as an int, then the PRN, then the signal id. The itemChanged handler
        // reads them back in that order.
        item->setData(Qt::UserRole, QList<QVariant>{static_cast<int>(key.System), key.Prn, key.SignalId});
        item->setForeground(SystemColour(key.System));
    }
}

} // namespace tarvos
