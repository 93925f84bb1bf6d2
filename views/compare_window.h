// The compare window: a second receiver beside the main window's. It opens
// the second receiver on its own port with a second core (the same code as
// the main window's, identified the same way) and shows, per satellite and
// signal both receivers track at the same UTC, both C/N0 values and their
// difference as paired bars and a table; the mean difference per
// constellation and signal over a chosen span with its deviation and the
// number of satellites; the horizontal distance between the two positions;
// and "Restart both" with both times to fix. The pairing and the figures
// are the compare engine's; the window only draws and forwards clicks.
#pragma once

#include "families/restart_kind.h"
#include "stats/compare.h"
#include "stats/stats_run.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace tarvos {

class HeadlessPrompter;
class HeadlessView;
class PairedCn0Bars;
class Scheduler;
class SerialPort;
class TarvosCore;
class TwsNMEA;

class CompareWindow : public QWidget {
    Q_OBJECT
public:
    // mainCore is the main window's (side A); port is the second receiver's
    // line (null: a serial or network port of the window's own).
    CompareWindow(Scheduler& scheduler, TarvosCore& mainCore, SerialPort* port = nullptr, QWidget* parent = nullptr);
    ~CompareWindow() override;

    // Each sentence the main window's core decoded.
    void mainSentenceDecoded(TSentenceKind kind, const TwsNMEA& decoder);

    // As the window's "Open" button: the second receiver on port at baud;
    // pressed again it closes.
    void openSecond(const std::string& port, int baud);
    // As "Restart both": the same restart to both receivers.
    void restartBoth(TRestartKind kind);

    TarvosCore& second() { return *core_; }
    const stats::TCompareEngine& engine() const { return engine_; }
    // Draws the figures now (otherwise once a second while shown).
    void refresh();
    // The span the figures are over, in seconds; 0 for the whole run.
    double span() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void secondSentenceDecoded(TSentenceKind kind);
    void fillPairs();
    void fillFigures();

    Scheduler& scheduler_;
    TarvosCore& main_;
    std::unique_ptr<SerialPort> ownPort_;
    std::unique_ptr<TwsNMEA> decoder_;
    std::unique_ptr<HeadlessView> view_;
    std::unique_ptr<HeadlessPrompter> prompter_;
    std::unique_ptr<TarvosCore> core_;

    stats::TCompareEngine engine_;
    stats::TReceiverClock clockA_, clockB_;
    bool restartSent_ = false;

    QLineEdit* port_ = nullptr;
    QComboBox* baud_ = nullptr;
    QPushButton* open_ = nullptr;
    QLabel* identityA_ = nullptr;
    QLabel* identityB_ = nullptr;
    PairedCn0Bars* bars_ = nullptr;
    QTableWidget* pairs_ = nullptr;
    QComboBox* spanBox_ = nullptr;
    QTableWidget* figures_ = nullptr;
    QLabel* distance_ = nullptr;
    QComboBox* restartKind_ = nullptr;
    QLabel* timesToFix_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace tarvos
