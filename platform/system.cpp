/*
 * Answers questions about the host through POSIX calls and Qt: whether the program folder can be
 * written, the mounted volumes, the temporary and home folders, network reachability, and the
 * local clock and time zone.
 */
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QNetworkInformation>
#include <QStorageInfo>
#include <QTime>

#include <algorithm>
#include <vector>

#include <sys/statvfs.h>
#include <unistd.h>

namespace tarvos {

bool ProgramFolderOnReadOnlyMedium(const std::string& folder)
{
    struct statvfs fs {};
    const QByteArray path = QFile::encodeName(QString::fromStdString(folder));
    // A failing statvfs, for example on a missing folder, counts as not read-only.
    return statvfs(path.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

bool ProgramFolderWritable(const std::string& folder)
{
    const QByteArray path = QFile::encodeName(QString::fromStdString(folder));
    // Adding a file to a folder needs both write and search permission on it.
    return access(path.constData(), W_OK | X_OK) == 0;
}

bool ProgramFolderReadOnly(const std::string& folder)
{
    return ProgramFolderOnReadOnlyMedium(folder) || !ProgramFolderWritable(folder);
}

std::string DriveLetters()
{
    std::vector<std::string> roots;
    for (const auto& volume : QStorageInfo::mountedVolumes())
        roots.push_back(volume.rootPath().toStdString());
    std::sort(roots.begin(), roots.end());
    // Sorting first puts repeated root paths next to each other, so unique drops them.
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    std::string text;
    for (const auto& r : roots) {
        text += r;
        text += '\n';
    }
    return text;
}

std::string TempFolder() { return QDir::tempPath().toStdString(); }

bool InternetConnected()
{
    // With no instance and no backend offering reachability, the answer stays true.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return true;
    const auto* info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return true;
    // A local network counts, as it does for the system's own connected-state
    // query; only "no network at all" is a no.
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

// offsetFromUtc is seconds east of UTC, so the sign flips: UTC+2 gives 7200 seconds and a bias of
// -120 minutes.
int TimeZoneBiasMinutes(const QDateTime& at) { return -at.toLocalTime().offsetFromUtc() / 60; }

int TimeZoneBiasMinutes() { return TimeZoneBiasMinutes(QDateTime::currentDateTime()); }

std::string LocalTimeText() { return QTime::currentTime().toString(QStringLiteral("hhmmss")).toStdString(); }

DateTime LocalNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Milliseconds are kept as a fraction of the second: 12 s and 345 ms give 12.345.
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0);
}

std::string HomeFolder()
{
    QString home = QDir::homePath();
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home.toStdString();
}

} // namespace tarvos
