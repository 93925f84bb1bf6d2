/*
 * Tests the platform queries of system.h. They cover whether a program folder can be written or
 * sits on read-only media, the time zone bias in minutes, and the clock, temporary folder, mount
 * and network texts. ReadOnlyMount looks for a real read-only mount, so the media check runs
 * against one where the machine has it and is skipped otherwise. The TimeZoneBias fixture saves TZ
 * before each test and afterwards restores or removes it. It calls tzset so that the C library
 * picks up each change.
 */
#include "platform/system.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

using namespace tarvos;

namespace {

// A mount point mounted read-only, if this machine has one.
std::optional<std::string> ReadOnlyMount()
{
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point, type, options;
        fields >> device >> point >> type >> options;
        // Each /proc/self/mounts line holds device, mount point, type and comma-separated options;
        // wrapping the options in commas matches "ro" only as a whole option, so "rw" or
        // "errors=remount-ro" do not count.
        if (("," + options + ",").find(",ro,") != std::string::npos && QDir(QString::fromStdString(point)).exists())
            return point;
    }
    return std::nullopt;
}

TEST(ProgramFolder, WritableAndReadOnlyMedia)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    EXPECT_TRUE(ProgramFolderWritable(folder));
    EXPECT_FALSE(ProgramFolderOnReadOnlyMedium(folder));
    EXPECT_FALSE(ProgramFolderReadOnly(folder));

    EXPECT_FALSE(ProgramFolderWritable(folder + "/no-such-folder"));
    // A folder that does not exist counts as read-only, though it is not writable either.
    EXPECT_TRUE(ProgramFolderReadOnly(folder + "/no-such-folder"));

    const auto ro = ReadOnlyMount();
    if (!ro)
        GTEST_SKIP() << "no read-only mount here";
    EXPECT_TRUE(ProgramFolderOnReadOnlyMedium(*ro)) << *ro;
    EXPECT_TRUE(ProgramFolderReadOnly(*ro)) << *ro;
}

class TimeZoneBias : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
    }
    void TearDown() override
    {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    static void useZone(const char* tz)
    {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(TimeZoneBias, UtcIsLocalPlusBiasWithDaylightTime)
{
    // The bias is UTC minus local time in minutes: for EST5EDT at noon UTC in July, local time is
    // 08:00, so 12:00 minus 08:00 gives 240.
    const QDateTime winter(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc());
    const QDateTime summer(QDate(2024, 7, 15), QTime(12, 0), QTimeZone::utc());
    struct Case {
        const char* tz;
        int winterBias, summerBias;
    };
    const Case cases[] = {
        {"UTC0", 0, 0},
        {"<+0530>-5:30", -330, -330},
        {"EST5EDT,M3.2.0,M11.1.0", 300, 240},
        {"CET-1CEST,M3.5.0,M10.5.0/3", -60, -120},
    };
    for (const auto& c : cases) {
        useZone(c.tz);
        EXPECT_EQ(TimeZoneBiasMinutes(winter), c.winterBias) << c.tz;
        EXPECT_EQ(TimeZoneBiasMinutes(summer), c.summerBias) << c.tz;
    }
}

TEST(SystemTexts, ClockTempAndMounts)
{
    const auto hhmmss = LocalTimeText();
    // Six digits with no separators, hours first.
    ASSERT_EQ(hhmmss.size(), 6u);
    EXPECT_EQ(hhmmss.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_LT(std::stoi(hhmmss.substr(0, 2)), 24);

    EXPECT_TRUE(QDir(QString::fromStdString(TempFolder())).exists());

    const auto mounts = DriveLetters();
    // A newline is put in front so the root "/" is matched as a whole line, also when it is the
    // first one.
    EXPECT_NE(("\n" + mounts).find("\n/\n"), std::string::npos) << mounts;

    // Must not trip over a machine where no network information backend loads.
    (void)InternetConnected();
}

} // namespace
