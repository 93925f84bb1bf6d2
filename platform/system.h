// Facts about the machine the program runs on.
#pragma once

#include "util/helpers.h"

#include <QDateTime>

#include <string>

namespace tarvos {

// The folder is on a file system mounted read-only: the program runs from
// read-only media (the CD-ROM case), so logging is off and nothing is saved.
bool ProgramFolderOnReadOnlyMedium(const std::string& folder);
// The program's name for that question: a folder on read-only media plays
// the part of a CD-ROM drive.
inline bool IsCdRomDrive(const std::string& folder) { return ProgramFolderOnReadOnlyMedium(folder); }
// The folder accepts new files for this user.
bool ProgramFolderWritable(const std::string& folder);
// Either of the above says the folder cannot be written.
bool ProgramFolderReadOnly(const std::string& folder);

// The mount points present, sorted, one per line.
std::string DriveLetters();
// The system's temporary folder, without a trailing slash.
std::string TempFolder();
// False only when the system reports no usable network. When no network
// information backend loads, true: requests then fail with their own error.
// Needs a QCoreApplication.
bool InternetConnected();

// Minutes to add to local time to get UTC (daylight time included), at the
// given moment or now: a zone east of Greenwich gives a negative bias.
int TimeZoneBiasMinutes(const QDateTime& at);
int TimeZoneBiasMinutes();
// The local clock as "hhmmss".
std::string LocalTimeText();
// The local date and time.
DateTime LocalNow();
// The user's home folder, ending in "/".
std::string HomeFolder();

} // namespace tarvos
