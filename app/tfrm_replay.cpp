// The main window's replay of a log: "Load NMEA Log" played into every view,
// and the replay bar (play/pause, speed, position, the log's time). The
// core connects to the replay as to a receiver; the window only starts it,
// ends it when the connection ends, and shows where it is.
#include "app/tfrm_tarvos.h"

#include "app/qt_prompter.h"
#include "core/tarvos_core.h"
#include "core/command_line.h"
#include "base/port_list.h"
#include "base/prompter.h"
#include "receive/log_replay.h"
#include "views/qt_values.h"
#include "views/statistics_window.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace tarvos {

namespace {

// The replay's place in the port list.
constexpr std::string_view ReplayPortPrefix = "replay:";

// One entry of the speed drop-down: its text and the factor passed to TLogReplay::SetSpeed, kept
// as the item's data.
struct SpeedChoice {
    const char* text;
    double speed;
};
// The last choice uses TLogReplay::MaxSpeed rather than a factor, which is why it reads "max".
constexpr SpeedChoice SpeedChoices[] = {{"1x", 1},   {"2x", 2},     {"5x", 5},
                                        {"10x", 10}, {"100x", 100}, {"max", TLogReplay::MaxSpeed}};

// The window's texts are Latin-1, as everywhere in the main window.
std::string ToBytes(const QString& s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

QString TimeOfDayText(double seconds)
{
    // The fraction is dropped and the hours wrap at 24: 3725.9 seconds gives 01:02:05 UTC, and
    // 90000 gives 01:00:00 UTC.
    const int whole = static_cast<int>(std::floor(seconds));
    return QStringLiteral("%1:%2:%3 UTC")
        .arg(whole / 3600 % 24, 2, 10, QLatin1Char('0'))
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// replay_ must already exist, because its Changed callback is set here. The bar stays hidden until
// startReplay shows it.
void TFrmTarvos::buildReplayBar()
{
    replayBar_ = new QToolBar(QStringLiteral("Replay"), this);
    replayBar_->setObjectName(QStringLiteral("ReplayBar"));
    replayBar_->setMovable(false);
    replayBar_->setFloatable(false);
    replayBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::BottomToolBarArea, replayBar_);

    auto* caption = new QLabel(QStringLiteral(" Replay "), replayBar_);
    caption->setObjectName(QStringLiteral("ReplayCaption"));
    replayBar_->addWidget(caption);
    replayPlay_ = new QToolButton(replayBar_);
    replayPlay_->setObjectName(QStringLiteral("ReplayPlay"));
    replayPlay_->setAutoRaise(true);
    replayBar_->addWidget(replayPlay_);
    // The button follows the replay's own state; its icon is refreshed through Changed, not here.
    connect(replayPlay_, &QToolButton::clicked, this, [this] {
        if (replay_->Playing())
            replay_->Pause();
        else
            replay_->Play();
    });

    replaySpeed_ = new QComboBox(replayBar_);
    replaySpeed_->setObjectName(QStringLiteral("ReplaySpeed"));
    replaySpeed_->setToolTip(QStringLiteral("Speed: times the log's own pace, or as fast as possible"));
    for (const SpeedChoice& c : SpeedChoices)
        replaySpeed_->addItem(QString::fromLatin1(c.text), c.speed);
    replayBar_->addWidget(replaySpeed_);
    // activated fires only on a user's choice, so the index set by startReplay does not reach
    // SetSpeed again.
    connect(replaySpeed_, &QComboBox::activated, this,
            [this](int index) { replay_->SetSpeed(replaySpeed_->itemData(index).toDouble()); });

    replaySlider_ = new QSlider(Qt::Horizontal, replayBar_);
    replaySlider_->setObjectName(QStringLiteral("ReplayPosition"));
    replaySlider_->setToolTip(QStringLiteral("Position in the log"));
    replaySlider_->setMinimumWidth(420);
    replayBar_->addWidget(replaySlider_);
    // A drag seeks when let go; a click on the groove or a key at once.
    connect(replaySlider_, &QSlider::sliderReleased, this, [this] { replaySought(replaySlider_->value()); });
    // valueChanged also fires on every step of a drag; the isSliderDown test leaves those steps to
    // the release handler, so a drag seeks only once.
    connect(replaySlider_, &QSlider::valueChanged, this, [this](int value) {
        if (!replaySlider_->isSliderDown())
            replaySought(value);
    });

    replayTime_ = new QLabel(replayBar_);
    replayTime_->setObjectName(QStringLiteral("ReplayTime"));
    replayTime_->setMinimumWidth(250);
    replayBar_->addWidget(replayTime_);
    replayBar_->hide();

    // Every change in the replay (play, pause, epoch, end) redraws the bar.
    replay_->Changed = [this] { showReplayState(); };
}

void TFrmTarvos::loadLogChosen(const QString& path, LoadLogMode mode)
{
    if (mode == LoadLogMode::Replay)
        startReplay(path);
    else
        loadListingFile(path);
}

// Reads the whole file into memory, loads it into the replay, and adds it to the port list as a
// port. It then connects through the core with the port switched to the replay. done receives
// whether that connection came up, or false on any early failure.
void TFrmTarvos::startReplay(const QString& path, double speed, std::function<void(bool)> done)
{
    Prompter& prompter = env_.prompter ? *env_.prompter : static_cast<Prompter&>(*ownPrompter_);
    // fail holds references to locals and is called only before this function returns.
    auto fail = [&prompter, &done](const QString& text) {
        ErrorBox(prompter, ToBytes(text));
        if (done)
            done(false);
    };
    // A replay may start only while nothing is connected and no replay is running.
    if (core_->portConnected() || replayActive_)
        return fail(QStringLiteral("Disconnect before playing a log."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const qint64 size = file.size();
    // A negative size (unknown) or one above LoadedLogLimit is refused before any memory is taken.
    if (size < 0 || static_cast<std::uint64_t>(size) > LoadedLogLimit)
        return fail(QStringLiteral("File \"%1\" is too large to load.").arg(path));
    std::string bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("Read error on file \"%1\". Not enough memory.").arg(path));
    }
    qint64 at = 0;
    while (at < size) {
        const qint64 n = file.read(bytes.data() + at, size - at);
        if (n < 0)
            return fail(QStringLiteral("Read error on file \"%1\". %2").arg(path, file.errorString()));
        if (n == 0)
            break;
        at += n;
    }
    bytes.resize(static_cast<std::size_t>(at));
    if (bytes.empty())
        return fail(QStringLiteral("File \"%1\" holds nothing to play.").arg(path));

    // The port's name is the prefix plus the file name, e.g. "replay:track.log". finishReplay
    // removes the entry by this name.
    const std::string name = std::string(ReplayPortPrefix) + ToBytes(QFileInfo(path).fileName());
    replay_->Load(std::move(bytes), name);
    replay_->SetSpeed(speed);
    replayPath_ = QFileInfo(path).absoluteFilePath();
    replayActive_ = true;
    // Must precede TBOpenClick, so that the connection opens on the replay and not on the receiver
    // port.
    port_->UseReplay(true);

    // The replay takes the port selector's place for as long as it runs.
    portBeforeReplay_ = core_->portSelection().selectedPortName();
    std::vector<std::string> ports = core_->portSelection().portList();
    ports.push_back(name);
    // The new entry's index is the old list's length: with three ports, the replay becomes index 3
    // and is selected.
    core_->portSelection().setPortList(std::move(ports), static_cast<int>(core_->portSelection().portList().size()));
    // A rate is chosen only when none is selected; a rate the user picked stays.
    if (core_->portSelection().selectedBaud() < 0)
        core_->portSelection().selectBaudByText("9600");
    statistics_->restartFromLog({}, QStringLiteral("Replay: %1").arg(replayPath_));

    {
        // A speed that is not among the choices, e.g. 3, is added as "3x" so that the drop-down
        // can show it.
        const QSignalBlocker block(replaySpeed_);
        int index = replaySpeed_->findData(speed);
        if (index < 0) {
            replaySpeed_->addItem(QStringLiteral("%1x").arg(speed), speed);
            index = replaySpeed_->count() - 1;
        }
        replaySpeed_->setCurrentIndex(index);
    }
    {
        const QSignalBlocker block(replaySlider_);
        // One slider step per epoch, from 0 to EpochCount - 1. The blocker keeps setValue(0) from
        // seeking through valueChanged.
        replaySlider_->setRange(0, static_cast<int>(replay_->EpochCount()) - 1);
        replaySlider_->setValue(0);
    }
    // The window grows by the bar's height so that the other panels keep their size; finishReplay
    // takes the same height off. A bar that is already visible adds nothing.
    if (!replayBar_->isVisible()) {
        replayBar_->show();
        setFixedSize(width(), height() + replayBar_->sizeHint().height());
    }
    showReplayState();

    // alive guards against a window destroyed before the connect finishes. replayActive_ is
    // checked again because applyControls may already have ended the replay.
    core_->TBOpenClick([this, alive = alive_, done = std::move(done)] {
        if (!*alive)
            return;
        const bool connected = core_->portConnected() && replayActive_;
        if (connected)
            replay_->Play();
        else
            finishReplay();
        if (done)
            done(connected);
    });
}

void TFrmTarvos::replaySought(int epoch)
{
    // Positions from the slider are ignored when no replay runs.
    if (!replayActive_ || epoch < 0)
        return;
    const auto target = static_cast<std::size_t>(epoch);
    // A seek to the epoch already current is skipped, except at epoch 0, which is sought again.
    if (target == replay_->CurrentEpoch() && replay_->CurrentEpoch() != 0)
        return;
    // What the core received but has not split yet is of the old point.
    core_->DropReceivedBytes();
    // The statistics describe the log up to the point sought.
    statistics_->restartFromLog(replay_->BytesBefore(target), QStringLiteral("Replay: %1").arg(replayPath_));
    // The statistics are rebuilt first from the bytes before target; then the replay moves there.
    replay_->Seek(target);
}

void TFrmTarvos::showReplayState()
{
    // The guard covers a call that comes before buildReplayBar has built the bar.
    if (!replayBar_)
        return;
    const bool playing = replay_->Playing();
    replayPlay_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    replayPlay_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // While the user holds the slider, playback does not move it. The blocker stops the update
    // from turning into a seek.
    if (!replaySlider_->isSliderDown()) {
        const QSignalBlocker block(replaySlider_);
        replaySlider_->setValue(static_cast<int>(replay_->CurrentEpoch()));
    }
    QString where;
    // With no time for the current epoch in a timed log, the place is left blank.
    if (const auto time = replay_->LogTime())
        where = TimeOfDayText(*time);
    else if (!replay_->Timed())
        where = QStringLiteral("no times in the log");
    const QString state = replay_->AtEnd() ? QStringLiteral("  end") : QString();
    // Epochs are shown from 1, e.g. " 12:00:05 UTC  4/120  end  track.log".
    replayTime_->setText(QStringLiteral(" %1  %2/%3%4  %5")
                             .arg(where)
                             .arg(replay_->CurrentEpoch() + 1)
                             .arg(replay_->EpochCount())
                             .arg(state, QFileInfo(replayPath_).fileName()));
}

void TFrmTarvos::finishReplay()
{
    // Once the flag is cleared, further calls do nothing.
    if (!replayActive_)
        return;
    replayActive_ = false;
    // The replay is paused before the port leaves it.
    replay_->Pause();
    port_->UseReplay(false);
    // The selector shows the ports again, the user's choice as before.
    std::vector<std::string> ports = core_->portSelection().portList();
    const std::string replayName = replay_->portName();
    std::erase(ports, replayName);
    // The list is set with no selection. The port chosen before the replay is selected again by
    // name when one was recorded.
    core_->portSelection().setPortList(std::move(ports), -1);
    if (!portBeforeReplay_.empty())
        core_->portSelection().selectPortByName(portBeforeReplay_);
    // Shrinks the window by the same height that startReplay added when it showed the bar.
    if (replayBar_->isVisible()) {
        setFixedSize(width(), height() - replayBar_->sizeHint().height());
        replayBar_->hide();
    }
}

} // namespace tarvos
