#include "platform/settings_file.h"

#include "platform/program_places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tarvos {

namespace {
QString ToQString(const std::string& s) { return QString::fromStdString(s); }
} // namespace

SettingsFileRead ReadSettingsFile(const std::string& path, std::size_t cap)
{
    SettingsFileRead result;
    const QFileInfo info(ToQString(path));
    if (!info.exists()) {
        result.state = SettingsFileRead::State::Missing;
        return result;
    }
    result.state = SettingsFileRead::State::Unusable;
    if (!info.isFile() || static_cast<std::size_t>(info.size()) > cap)
        return result;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // The size seen above may be stale (or zero for special files): read at
    // most one byte past the cap to tell.
    const QByteArray bytes = file.read(static_cast<qint64>(cap) + 1);
    if (file.error() != QFileDevice::NoError || static_cast<std::size_t>(bytes.size()) > cap)
        return result;
    // A file that is not text is not a settings file of ours.
    if (!IniFile::IsText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        return result;
    result.ini = IniFile::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    result.state = SettingsFileRead::State::Read;
    return result;
}

bool WriteSettingsFile(const std::string& path, const IniFile& ini)
{
    const QFileInfo info(ToQString(path));
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(info.absoluteFilePath());
    // A folder that takes no new files but holds a writable settings file.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = ini.serialize();
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool StoreSettings(const SettingsPlace& place, const std::optional<StoredPort>& port, int unitIndex,
                   bool showDegMinSec)
{
    if (!place.saveAllowed || place.fileName.empty())
        return false;
    auto current = ReadSettingsFile(place.fileName);
    if (current.state == SettingsFileRead::State::Unusable)
        return false;
    if (port)
        SaveSettings(current.ini, port->name, port->baud, unitIndex, showDegMinSec);
    else
        SaveUnitSettings(current.ini, unitIndex, showDegMinSec);
    return WriteSettingsFile(place.fileName, current.ini);
}

SettingsPlace LocateSettingsFile(const std::string& programPath) { return LocateProgramPlaces(programPath).settings; }

} // namespace tarvos
