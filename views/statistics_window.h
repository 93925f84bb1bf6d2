// The statistics window: the statistics engine's figures over the session
// or a log — the C/N0 history (chosen satellites and each constellation's
// four strongest), the deviation map (east/north scatter with the CEP50 and
// CEP95 circles around the reference), the height error over time, the
// figures as a table and the restarts with their times to fix. It only
// draws: the engine and its log reader live in the core. Drawing happens at
// most once a second, whatever the rate of the receiver.
#pragma once

#include "stats/stats_engine.h"
#include "stats/stats_run.h"

#include <QFile>
#include <QWidget>

#include <functional>
#include <string_view>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;

namespace tarvos {

class Cn0HistoryChart;
class DeviationMap;
class HeightErrorChart;

class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsWindow(QWidget* parent = nullptr);
    ~StatisticsWindow() override;

    stats::TStatsEngine& engine() { return engine_; }

    // The live stream: each decoded sentence and each restart sent.
    void sentenceDecoded(TSentenceKind kind, const TwsNMEA& decoder);
    void restartSent(TRestartKind kind);

    // Runs a log through the engine in slices on the event loop (the window
    // stays responsive, the progress shows); done(false) when it cannot be
    // read (the window says why and keeps its samples). The samples so far
    // are forgotten once the file is open.
    void loadLog(const QString& path, std::function<void(bool)> done = {});
    bool loading() const { return file_ != nullptr; }

    // A replay starts at, or moves to, a point of a log: the samples become
    // those of the log's bytes before that point, and the stream that follows
    // goes on from there, named by source in the window.
    void restartFromLog(std::string_view before, const QString& source);

    // Draws the figures now (otherwise once a second while shown).
    void refresh();

    // What the window says about its source ("Live", the log read, an error).
    QString sourceText() const;
    // The figure in the table's row named `name` ("CEP50" …), as shown.
    QString figureText(const QString& name) const;
    // Sets the typed reference from "LAT,LON,HEIGHT"; false (and the box
    // marked) when it cannot be read.
    bool setReferenceText(const QString& text);
    // Writes the CSV files into folder; an empty text or the error.
    QString exportCsv(const QString& folder);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readSlice();
    void fillFigures();
    void fillRestarts();
    void fillSatelliteChoice();

    stats::TStatsEngine engine_;
    // The live stream's clock: the receiver's UTC, as for a log.
    stats::TReceiverClock clock_;
    stats::TStatsRun logRun_;
    std::unique_ptr<QFile> file_;
    qint64 fileSize_ = 0;
    std::function<void(bool)> loadDone_;
    bool dirty_ = true;

    QTimer* refreshTimer_ = nullptr;
    QTimer* sliceTimer_ = nullptr;
    Cn0HistoryChart* cn0Chart_ = nullptr;
    DeviationMap* map_ = nullptr;
    HeightErrorChart* heightChart_ = nullptr;
    QTableWidget* figures_ = nullptr;
    QTableWidget* restarts_ = nullptr;
    QListWidget* satellites_ = nullptr;
    QLineEdit* referenceBox_ = nullptr;
    QLabel* sourceLabel_ = nullptr;
    QPushButton* fromMean_ = nullptr;
    QPushButton* setReference_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* openLog_ = nullptr;
};

} // namespace tarvos
