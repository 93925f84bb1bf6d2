/*
 * Builds the compare window and runs a second TarvosCore without a visible window on the second
 * receiver's port, with a HeadlessView whose decoded callback feeds side B. Sentences from either
 * core pass through that side's TReceiverClock. They reach the shared TCompareEngine only once
 * that clock has a time, and side A's only while B is connected. refresh is called by a one-second
 * timer while the window is visible, by showEvent, by a change of span, by each open or close, and
 * by a successful restart. It redraws labels, bars and tables from the engine's current pairs and
 * figures. openSecond clears the engine and both clocks before each open.
 */
#include "views/compare_window.h"

#include "core/tarvos_core.h"
#include "nmea/nmea_decoder.h"
#include "qc/headless_host.h"
#include "serial/switched_port.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarvos {

namespace {

// The same two colours fill the legend squares and the bars, so the legend matches A and B.
const QColor ColourA(40, 100, 180);
const QColor ColourB(230, 130, 20);
// The baud rates offered in the combo box.
constexpr int Rates[] = {4800, 9600, 19200, 38400, 57600, 115200};

// The system letter is looked up by the enum's value, with "?" past the end of the table, and the
// PRN follows, padded to two digits: PRN 5 becomes "05".
QString SatelliteName(const stats::TSignalKey& k)
{
    const auto system = static_cast<std::size_t>(k.System);
    const char letter = system < GnssSystemLetter.size() ? GnssSystemLetter[system] : '?';
    return QStringLiteral("%1%2").arg(QChar::fromLatin1(letter)).arg(k.Prn, 2, 10, QLatin1Char('0'));
}

// Index 0 and any value past the end of GnssSystemText both show as "other".
QString SystemName(TGnssSystem s)
{
    const auto i = static_cast<std::size_t>(s);
    return i > 0 && i < GnssSystemText.size() ? QString::fromLatin1(GnssSystemText[i].data(), GnssSystemText[i].size())
                                              : QStringLiteral("other");
}

// A read-only table with no selection and no row numbers, whose columns share the width. It starts
// with 0 rows, so callers set the row count before filling cells.
QTableWidget* NewTable(QWidget* parent, const char* name, const QStringList& headers)
{
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return t;
}

// The first column holds names and is aligned left, the rest hold numbers and are aligned right. A
// new item replaces the cell's item on every refresh, and the table owns it.
void SetCell(QTableWidget* t, int row, int column, const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(row, column, item);
}

// Always shows a sign and two decimals: 1.5 gives "+1.50".
QString Decibels(double v) { return QString::asprintf("%+.2f", v); }

} // namespace

// Two bars per matched satellite signal (A blue, B orange) on a 0-60 dB-Hz
// scale, the difference above them and the satellite below.
class PairedCn0Bars : public QWidget {
public:
    explicit PairedCn0Bars(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("pairedBars"));
        setMinimumHeight(200);
    }
    // Takes the new pairs and schedules a repaint rather than painting at once.
    void setPairs(std::vector<stats::TCn0Pair> pairs)
    {
        pairs_ = std::move(pairs);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // Room below for the satellites' names, written upwards.
        const int top = 34, bottom = height() - 44, left = 34;
        // Kept at least 1 so that the scale stays positive when the widget is shorter than its 78
        // px of margins.
        const int plot = std::max(1, bottom - top);
        constexpr double Scale = 60.0;
        p.setPen(QColor(200, 200, 200));
        for (int db = 0; db <= 60; db += 10) {
            // A value's height is its share of 60 dB-Hz: with plot = 200, 30 dB-Hz sits 100 px
            // above bottom.
            const int y = bottom - static_cast<int>(plot * db / Scale);
            p.drawLine(left, y, width() - 4, y);
            p.setPen(Qt::darkGray);
            p.drawText(QRect(0, y - 8, left - 4, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
            // This pen is the one the next grid line is drawn with.
            p.setPen(QColor(220, 220, 220));
        }
        // Legend.
        p.fillRect(left, 6, 12, 12, ColourA);
        p.setPen(Qt::black);
        p.drawText(left + 16, 17, QStringLiteral("A (main window)"));
        p.fillRect(left + 140, 6, 12, 12, ColourB);
        p.drawText(left + 156, 17, QStringLiteral("B (second receiver)"));
        // The legend and the grid are drawn even when there are no pairs; only the bars give way
        // to the message.
        if (pairs_.empty()) {
            p.setPen(Qt::darkGray);
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No satellite tracked by both at the same time"));
            return;
        }
        const int n = static_cast<int>(pairs_.size());
        // The width right of the scale is split evenly among the pairs, and each bar is 36% of a
        // slot, at least 2 px. For example, 796 px and 4 pairs give slots of 199 px and bars of 71
        // px, with A to the left of the slot's centre x and B to the right.
        const double slot = static_cast<double>(width() - left - 4) / n;
        const int bar = std::max(2, static_cast<int>(slot * 0.36));
        QFont small = font();
        small.setPointSize(std::max(6, small.pointSize() - 2));
        p.setFont(small);
        for (int i = 0; i < n; ++i) {
            const stats::TCn0Pair& pair = pairs_[static_cast<std::size_t>(i)];
            const int x = left + static_cast<int>(slot * i + slot / 2);
            // Values above 60 are clamped so that a bar never rises above the top grid line.
            auto heightOf = [&](int cn0) { return static_cast<int>(plot * std::min(cn0, 60) / Scale); };
            const int ha = heightOf(pair.Cn0A), hb = heightOf(pair.Cn0B);
            p.fillRect(x - bar, bottom - ha, bar, ha, ColourA);
            p.fillRect(x, bottom - hb, bar, hb, ColourB);
            p.setPen(pair.Difference() < 0 ? QColor(180, 0, 0) : QColor(0, 110, 0));
            // The difference text sits 16 px above the taller of the two bars.
            p.drawText(QRect(x - 20, bottom - std::max(ha, hb) - 16, 40, 14), Qt::AlignCenter,
                       QString::asprintf("%+d", pair.Difference()));
            p.setPen(Qt::black);
            QString label = SatelliteName(pair.Key);
            // The signal id is appended only when it is not 0.
            if (pair.Key.SignalId != 0)
                label += QStringLiteral("/%1").arg(pair.Key.SignalId);
            // Turning the painter -90° about a point just below the axis makes the right-aligned
            // label end at the axis and read upwards. save and restore undo the turn for the next
            // pair.
            p.save();
            p.translate(x, bottom + 3);
            p.rotate(-90);
            p.drawText(QRect(-40, -7, 40, 14), Qt::AlignRight | Qt::AlignVCenter, label);
            p.restore();
        }
    }

private:
    std::vector<stats::TCn0Pair> pairs_;
};

CompareWindow::CompareWindow(Scheduler& scheduler, TarvosCore& mainCore, SerialPort* port, QWidget* parent)
    : QWidget(parent, Qt::Window), scheduler_(scheduler), main_(mainCore)
{
    setObjectName(QStringLiteral("CompareWindow"));
    setWindowTitle(QStringLiteral("Compare receivers"));
    resize(900, 680);

    // The second receiver: its own core, the same code as the main window's.
    if (!port) {
        ownPort_ = std::make_unique<SwitchedPort>();
        port = ownPort_.get();
    }
    // The decoder, view and prompter are created before the core, which is given references to
    // them.
    decoder_ = std::make_unique<TwsNMEA>();
    view_ = std::make_unique<HeadlessView>(std::nullopt);
    prompter_ = std::make_unique<HeadlessPrompter>(scheduler, false);
    // The second receiver's port is the one the user named: the selector's list.
    CoreEnvironment environment;
    // listPorts reads core_, so it works only once core_ has been assigned below. It returns the
    // one-entry list that openSecond writes into the selector.
    environment.listPorts = [this] { return core_->portSelection().portList(); };
    core_ = std::make_unique<TarvosCore>(scheduler, *port, *prompter_, *view_, *decoder_, std::move(environment));
    core_->setLoggingAvailable(false);
    // Each sentence the second core decodes is routed to side B.
    view_->decoded = [this](TSentenceKind kind) { secondSentenceDecoded(kind); };

    auto* column = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("Second receiver:"), this));
    port_ = new QLineEdit(this);
    port_->setObjectName(QStringLiteral("edComparePort"));
    port_->setPlaceholderText(QStringLiteral("ttyUSB1, /dev/ttyACM0 or tcp://host:port"));
    line->addWidget(port_, 1);
    baud_ = new QComboBox(this);
    baud_->setObjectName(QStringLiteral("cbCompareBaud"));
    for (int r : Rates)
        baud_->addItem(QString::number(r));
    baud_->setCurrentText(QStringLiteral("9600"));
    line->addWidget(baud_);
    open_ = new QPushButton(QStringLiteral("Open"), this);
    open_->setObjectName(QStringLiteral("btnCompareOpen"));
    line->addWidget(open_);
    column->addLayout(line);

    identityA_ = new QLabel(this);
    identityA_->setObjectName(QStringLiteral("lblIdentityA"));
    identityB_ = new QLabel(this);
    identityB_->setObjectName(QStringLiteral("lblIdentityB"));
    for (QLabel* l : {identityA_, identityB_})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(identityA_);
    column->addWidget(identityB_);

    bars_ = new PairedCn0Bars(this);
    // The bars get 3 parts of the spare height and the tables 2.
    column->addWidget(bars_, 3);

    auto* tables = new QHBoxLayout;
    pairs_ = NewTable(this, "comparePairs", {QStringLiteral("Satellite"), QStringLiteral("Signal"), QStringLiteral("Elev."),
                                             QStringLiteral("C/N0 A"), QStringLiteral("C/N0 B"), QStringLiteral("B - A")});
    pairs_->verticalHeader()->setDefaultSectionSize(pairs_->fontMetrics().height() + 6);
    tables->addWidget(pairs_, 1);
    auto* right = new QVBoxLayout;
    auto* spanLine = new QHBoxLayout;
    spanLine->addWidget(new QLabel(QStringLiteral("Mean difference over"), this));
    spanBox_ = new QComboBox(this);
    spanBox_->setObjectName(QStringLiteral("cbCompareSpan"));
    // Each item's data is the span in seconds, and 0 stands for the whole run. span and
    // fillFigures read this value.
    spanBox_->addItem(QStringLiteral("the last 60 s"), 60.0);
    spanBox_->addItem(QStringLiteral("the last 10 min"), 600.0);
    spanBox_->addItem(QStringLiteral("the last hour"), 3600.0);
    spanBox_->addItem(QStringLiteral("the whole run"), 0.0);
    spanLine->addWidget(spanBox_);
    spanLine->addStretch(1);
    right->addLayout(spanLine);
    figures_ = NewTable(this, "compareFigures",
                        {QStringLiteral("Constellation"), QStringLiteral("Signal"), QStringLiteral("Satellites"),
                         QStringLiteral("Mean A"), QStringLiteral("Mean B"), QStringLiteral("B - A dB"),
                         QStringLiteral("Std dev")});
    figures_->verticalHeader()->setDefaultSectionSize(figures_->fontMetrics().height() + 6);
    figures_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    figures_->horizontalHeader()->setStretchLastSection(true);
    right->addWidget(figures_, 1);
    distance_ = new QLabel(this);
    distance_->setObjectName(QStringLiteral("lblCompareDistance"));
    right->addWidget(distance_);
    tables->addLayout(right, 1);
    column->addLayout(tables, 2);

    auto* restartLine = new QHBoxLayout;
    restartKind_ = new QComboBox(this);
    restartKind_->setObjectName(QStringLiteral("cbCompareRestart"));
    // The restart kind is kept as int data and cast back when "Restart both" is clicked.
    restartKind_->addItem(QStringLiteral("Hot start"), static_cast<int>(TRestartKind::Hot));
    restartKind_->addItem(QStringLiteral("Cold start"), static_cast<int>(TRestartKind::Cold));
    restartKind_->addItem(QStringLiteral("Factory reset"), static_cast<int>(TRestartKind::Factory));
    restartLine->addWidget(restartKind_);
    auto* restart = new QPushButton(QStringLiteral("Restart both"), this);
    restart->setObjectName(QStringLiteral("btnRestartBoth"));
    restartLine->addWidget(restart);
    timesToFix_ = new QLabel(this);
    timesToFix_->setObjectName(QStringLiteral("lblTimesToFix"));
    restartLine->addWidget(timesToFix_, 1);
    column->addLayout(restartLine);

    // The typed port is trimmed of spaces, and the baud is read from the combo's text.
    connect(open_, &QPushButton::clicked, this,
            [this] { openSecond(port_->text().trimmed().toStdString(), baud_->currentText().toInt()); });
    connect(restart, &QPushButton::clicked, this,
            [this] { restartBoth(static_cast<TRestartKind>(restartKind_->currentData().toInt())); });
    // A new span is shown at once instead of on the next timer tick.
    connect(spanBox_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { refresh(); });

    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    // The timer keeps running while the window is hidden but skips the work, and showEvent catches
    // up when the window is shown.
    connect(timer_, &QTimer::timeout, this, [this] {
        if (isVisible())
            refresh();
    });
    timer_->start();
    // Fills the labels and tables before the window is first shown.
    refresh();
}

CompareWindow::~CompareWindow()
{
    // The core goes before its view, prompter and port.
    core_.reset();
}

void CompareWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

double CompareWindow::span() const { return spanBox_->currentData().toDouble(); }

// Clock A takes every sentence, so A's time is already known when B opens. The engine gets A's
// sentences only while B is connected, so that A's samples do not pile up without a partner.
void CompareWindow::mainSentenceDecoded(TSentenceKind kind, const TwsNMEA& decoder)
{
    clockA_.Take(kind, decoder);
    if (clockA_.HaveTime() && core_->portConnected())
        engine_.OnSentence(stats::TCompareSide::A, kind, decoder, clockA_.Now());
}

// Side B needs only a time from clock B before its sentences reach the engine.
void CompareWindow::secondSentenceDecoded(TSentenceKind kind)
{
    clockB_.Take(kind, *decoder_);
    if (clockB_.HaveTime())
        engine_.OnSentence(stats::TCompareSide::B, kind, *decoder_, clockB_.Now());
}

void CompareWindow::openSecond(const std::string& port, int baud)
{
    // When B is connected, the same TBOpenClick closes it and port and baud are ignored; the
    // callback refreshes the button text.
    if (core_->portConnected()) {
        core_->TBOpenClick([this] { refresh(); });
        return;
    }
    if (port.empty()) {
        identityB_->setText(QStringLiteral("B: name the second receiver's port first"));
        return;
    }
    // Writing the values back into the edits makes a call from code show in the window too.
    port_->setText(QString::fromStdString(port));
    baud_->setCurrentText(QString::number(baud));
    // The selector is given a list holding only this port, which listPorts returns to the core.
    core_->portSelection().setPortList({port}, 0);
    core_->portSelection().selectBaudByText(std::to_string(baud));
    // A new connection starts the pairing, the figures, both clocks and the time-to-fix line
    // afresh.
    engine_.Reset();
    clockA_.Reset();
    clockB_.Reset();
    restartSent_ = false;
    core_->TBOpenClick([this] { refresh(); });
}

void CompareWindow::restartBoth(TRestartKind kind)
{
    // If either receiver is not connected, neither is sent a restart.
    if (!main_.portConnected() || !core_->portConnected()) {
        timesToFix_->setText(QStringLiteral("Both receivers must be connected to restart both"));
        return;
    }
    main_.SendRestart(kind);
    core_->SendRestart(kind);
    // From here on, refresh shows each core's time to fix instead of "-".
    restartSent_ = true;
    refresh();
}

void CompareWindow::refresh()
{
    // A disconnected side shows only its name and "not connected". A connected side shows the
    // caption and the port's baud rate.
    auto identity = [](const char* side, const TarvosCore& core, const std::string& name) {
        QString text = QStringLiteral("%1: ").arg(QLatin1String(side));
        if (!core.portConnected())
            return text + QStringLiteral("not connected");
        text += QString::fromStdString(name);
        text += QStringLiteral(" at %1 bps").arg(core.port().baudRate());
        return text;
    };
    identityA_->setText(identity("A (main window)", main_, main_.caption()));
    QString b = identity("B", *core_, view_->caption());
    // While B is not connected, the prompter's last message is appended to B's line.
    if (!core_->portConnected() && !prompter_->messages().empty())
        b += QStringLiteral(" (") + QString::fromStdString(prompter_->messages().back()) + QStringLiteral(")");
    identityB_->setText(b);
    // Port and baud can be edited only while B is closed, and the button toggles between Open and
    // Close.
    open_->setText(core_->portConnected() ? QStringLiteral("Close") : QStringLiteral("Open"));
    port_->setEnabled(!core_->portConnected());
    baud_->setEnabled(!core_->portConnected());

    fillPairs();
    fillFigures();

    const stats::TDistanceFigures& d = engine_.Distance();
    // With no epoch where both receivers had a fix, the text says so instead of showing zeros.
    distance_->setText(d.Epochs == 0 ? QStringLiteral("Horizontal distance: no fix of both at the same time")
                                     : QString::asprintf("Horizontal distance: %.2f m (mean %.2f m, max %.2f m over %llu epochs)",
                                                         d.Last, d.Mean, d.Max,
                                                         static_cast<unsigned long long>(d.Epochs)));
    if (restartSent_) {
        // A core that has no time to fix yet shows "waiting".
        auto ttff = [](const TarvosCore& core) {
            const auto& t = core.session().restartTiming().LastTimeToFixSeconds;
            return t ? QString::asprintf("%.1f s", *t) : QStringLiteral("waiting");
        };
        timesToFix_->setText(QStringLiteral("Time to fix: A %1, B %2").arg(ttff(main_), ttff(*core_)));
    } else if (timesToFix_->text().isEmpty() || timesToFix_->text().startsWith(QStringLiteral("Time"))) {
        timesToFix_->setText(QStringLiteral("Time to fix: -"));
    }
}

void CompareWindow::fillPairs()
{
    // The bars and the table show the same pairs, those of the engine's latest pairing.
    const std::vector<stats::TCn0Pair>& pairs = engine_.LastPairs();
    bars_->setPairs(pairs);
    // The row count is set first because setItem needs rows that already exist.
    pairs_->setRowCount(static_cast<int>(pairs.size()));
    for (int row = 0; row < static_cast<int>(pairs.size()); ++row) {
        const stats::TCn0Pair& p = pairs[static_cast<std::size_t>(row)];
        SetCell(pairs_, row, 0, SatelliteName(p.Key));
        SetCell(pairs_, row, 1, QString::number(p.Key.SignalId));
        // A negative elevation is shown as "-".
        SetCell(pairs_, row, 2, p.Elevation >= 0 ? QString::number(p.Elevation) : QStringLiteral("-"));
        SetCell(pairs_, row, 3, QString::number(p.Cn0A));
        SetCell(pairs_, row, 4, QString::number(p.Cn0B));
        SetCell(pairs_, row, 5, QString::asprintf("%+d", p.Difference()));
    }
}

void CompareWindow::fillFigures()
{
    const double s = span();
    // A span of 0 selects the figures over the whole run.
    const stats::TCompareFigures f = s > 0 ? engine_.Figures(s) : engine_.Figures();
    // One row for each constellation and signal, plus an "All" row only when there are samples: 3
    // groups with samples make 4 rows.
    const int rows = static_cast<int>(f.Groups.size()) + (f.All.Samples > 0 ? 1 : 0);
    figures_->setRowCount(rows);
    auto fill = [this](int row, const QString& system, const QString& signal, const stats::TGroupFigures& g) {
        SetCell(figures_, row, 0, system);
        SetCell(figures_, row, 1, signal);
        SetCell(figures_, row, 2, QString::number(g.Satellites));
        SetCell(figures_, row, 3, QString::asprintf("%.1f", g.MeanA));
        SetCell(figures_, row, 4, QString::asprintf("%.1f", g.MeanB));
        SetCell(figures_, row, 5, Decibels(g.MeanDifference));
        SetCell(figures_, row, 6, QString::asprintf("%.2f", g.StdDev));
    };
    int row = 0;
    for (const stats::TGroupFigures& g : f.Groups)
        fill(row++, SystemName(g.Key.System), QString::number(g.Key.SignalId), g);
    if (f.All.Samples > 0)
        fill(row, QStringLiteral("All"), QString(), f.All);
}

} // namespace tarvos
