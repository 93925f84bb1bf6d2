// The adapter against a real pseudo terminal: the test holds the master side
// and plays the receiver; the adapter opens the slave by its path.
#include "serial/qt_serial_port.h"

#include "platform/tests/event_loop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using tarvos::LineErrorIo;
using tarvos::QtSerialPort;
using tarvos::testing::RunEventsFor;
using tarvos::testing::RunEventsUntil;

namespace {

class PtySerialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int slave = -1;
        char name[128] = {};
        ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0) << errno;
        termios raw{};
        ASSERT_EQ(tcgetattr(slave, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
        slave_ = slave;
        slaveName_ = name;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    void TearDown() override
    {
        port.close();
        closeMaster();
        if (slave_ >= 0)
            ::close(slave_);
    }

    void openPort(int baud = 9600)
    {
        port.setPortName(slaveName_);
        ASSERT_TRUE(port.setBaudRate(baud));
        std::string error;
        ASSERT_TRUE(port.open(error)) << error;
        // The adapter holds the line now; the test keeps only the master.
        ::close(slave_);
        slave_ = -1;
    }

    void closeMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    // Writes everything to the master, turning the event loop while the
    // pseudo terminal's buffer is full.
    void sendFromReceiver(const std::string& bytes)
    {
        std::size_t done = 0;
        int stalls = 0;
        while (done < bytes.size()) {
            const auto n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                stalls = 0;
            } else {
                ASSERT_EQ(errno, EAGAIN);
                ASSERT_LT(++stalls, 2000) << "the adapter stopped reading";
                RunEventsFor(1);
            }
        }
    }

    // What the adapter sent, collected until count bytes came or time ran out.
    std::string receiveAtReceiver(std::size_t count)
    {
        std::string got;
        RunEventsUntil([&] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(master_, buf, sizeof buf)) > 0)
                got.append(buf, static_cast<std::size_t>(n));
            return got.size() >= count;
        });
        return got;
    }

    speed_t masterSpeed() const
    {
        termios t{};
        tcgetattr(master_, &t);
        return cfgetospeed(&t);
    }

    QtSerialPort port;
    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
};

std::string Pattern(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

TEST_F(PtySerialTest, BytesBothWays)
{
    openPort();
    std::string received;
    int events = 0;
    port.setReceivedHandler([&](int count) {
        ++events;
        EXPECT_GT(count, 0);
        received += port.read(count);
    });

    const std::string sentence = "$GPRMC,,V,,,,,,,,,,N*53\r\n";
    sendFromReceiver(sentence);
    ASSERT_TRUE(RunEventsUntil([&] { return received.size() >= sentence.size(); }));
    EXPECT_EQ(received, sentence);
    EXPECT_GE(events, 1);

    const std::string command = "$PMTK605*31\r\n";
    EXPECT_EQ(port.write(command), static_cast<int>(command.size()));
    EXPECT_EQ(receiveAtReceiver(command.size()), command);
    EXPECT_EQ(port.lineErrors(), 0u);
}

TEST_F(PtySerialTest, FastStreamKeepsFlowingThroughTheSmallBuffer)
{
    openPort(921600);
    std::string received;
    port.setReceivedHandler([&](int count) { received += port.read(count); });
    const std::string stream = Pattern(256 * 1024);
    sendFromReceiver(stream);
    ASSERT_TRUE(RunEventsUntil([&] { return received.size() >= stream.size(); }))
        << received.size() << " of " << stream.size();
    EXPECT_TRUE(received == stream);
}

TEST_F(PtySerialTest, DetachedPortIsReadDirectlyThenReattached)
{
    openPort(115200);
    int events = 0;
    std::string viaEvent;
    auto handler = [&](int count) {
        ++events;
        viaEvent += port.read(count);
    };
    port.setReceivedHandler(handler);

    // Detached: more than the 4096-byte buffer arrives and is read by polling.
    port.setReceivedHandler({});
    EXPECT_FALSE(port.receivedHandler());
    const std::string burst = Pattern(3 * QtSerialPort::ReadBufferSize + 100);
    std::string polled;
    sendFromReceiver(burst);
    ASSERT_TRUE(RunEventsUntil([&] {
        polled += port.read(1000);
        return polled.size() >= burst.size();
    }));
    EXPECT_TRUE(polled == burst);
    EXPECT_EQ(events, 0);

    port.setReceivedHandler(handler);
    sendFromReceiver("$GPGGA*56\r\n");
    ASSERT_TRUE(RunEventsUntil([&] { return viaEvent.size() >= 11; }));
    EXPECT_EQ(viaEvent, "$GPGGA*56\r\n");
}

TEST_F(PtySerialTest, RateChangesOnTheOpenPortReachTheLine)
{
    openPort(9600);
    EXPECT_EQ(masterSpeed(), static_cast<speed_t>(B9600));
    const std::pair<int, speed_t> rates[] = {
        {2400, B2400},     {115200, B115200}, {230400, B230400},
        {460800, B460800}, {921600, B921600}, {4800, B4800},
    };
    for (const auto& [baud, speed] : rates) {
        EXPECT_TRUE(port.setBaudRate(baud)) << baud;
        EXPECT_EQ(port.baudRate(), baud);
        EXPECT_EQ(masterSpeed(), speed) << baud;
    }
    EXPECT_FALSE(port.setBaudRate(0));
    EXPECT_EQ(port.baudRate(), 4800);
    // Bytes still flow at the last rate.
    EXPECT_EQ(port.write("ok"), 2);
    EXPECT_EQ(receiveAtReceiver(2), "ok");
}

TEST_F(PtySerialTest, WritesComeUpShortWhenTheLineStopsDraining)
{
    openPort(115200);
    // The receiver reads nothing: the queue fills, and then writes are refused
    // instead of piling up.
    const std::string block = Pattern(1024);
    std::string accepted;
    int shortWrites = 0;
    for (int i = 0; i < 400 && shortWrites == 0; ++i) {
        const int n = port.write(block);
        ASSERT_GE(n, 0);
        accepted.append(block, 0, static_cast<std::size_t>(n));
        if (n < static_cast<int>(block.size()))
            ++shortWrites;
        RunEventsFor(0);
    }
    EXPECT_EQ(shortWrites, 1);
    EXPECT_LT(accepted.size(), 400u * 1024u);
    EXPECT_EQ(port.lineErrors(), 0u) << "a full line is no error";

    // Everything accepted arrives, in order, once the receiver reads.
    const auto got = receiveAtReceiver(accepted.size());
    EXPECT_EQ(got.size(), accepted.size());
    EXPECT_TRUE(got == accepted);
}

TEST_F(PtySerialTest, HangUpIsReportedOnceAndThePortCloses)
{
    openPort();
    int lost = 0;
    int events = 0;
    std::string reason;
    port.setReceivedHandler([&](int count) {
        ++events;
        port.read(count);
    });
    port.setLostHandler([&](const std::string& why) {
        ++lost;
        reason = why;
    });

    closeMaster();
    ASSERT_TRUE(RunEventsUntil([&] { return lost > 0; }));
    // Give a spinning port the chance to show itself.
    RunEventsFor(300);
    EXPECT_EQ(lost, 1);
    EXPECT_LE(events, 2);
    EXPECT_FALSE(port.isOpen());
    EXPECT_NE(reason.find(slaveName_), std::string::npos) << reason;
    EXPECT_NE(port.lineErrors() & LineErrorIo, 0u);
    port.clearLineErrors();
    EXPECT_EQ(port.lineErrors(), 0u);
    // (Reopening the same path is not checked: the system hands the freed
    // pseudo-terminal number to the next one made, possibly by a test running
    // beside this one.)
}

TEST_F(PtySerialTest, ClosingIsNotALoss)
{
    openPort();
    int lost = 0;
    port.setLostHandler([&](const std::string&) { ++lost; });
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.write("x"), 0);
    EXPECT_EQ(port.read(10), "");
    EXPECT_EQ(port.bytesAvailable(), 0);
    closeMaster();
    RunEventsFor(50);
    EXPECT_EQ(lost, 0);
}

// Opens name in a child process, another program, and returns the reason the
// open failed, or "opened". unprivileged: the child never runs as root (it
// becomes the nobody user when the test runs as root).
std::string OpenInAnotherProcess(const std::string& name, bool unprivileged)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (unprivileged && ::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        QtSerialPort port;
        port.setPortName(name);
        std::string error;
        const std::string result = port.open(error) ? std::string("opened") : error;
        [[maybe_unused]] const auto written = ::write(pipeFds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

TEST(QtSerialPortOpen, FailuresSayWhyInAUsersWords)
{
    QTemporaryDir dir;
    const std::string notATty = dir.filePath("plain-file").toStdString();
    {
        QFile f(QString::fromStdString(notATty));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const std::pair<std::string, std::string> cases[] = {
        {"", "No serial port selected"},
        {"/dev/tarvos-no-such-port", "No such device: /dev/tarvos-no-such-port does not exist"},
        {"ttyTARVOS99", "No such device: /dev/ttyTARVOS99 does not exist"},
        {notATty, "The port"},
    };
    for (const auto& [name, expected] : cases) {
        QtSerialPort port;
        port.setPortName(name);
        std::string error;
        EXPECT_FALSE(port.open(error)) << name;
        EXPECT_FALSE(port.isOpen());
        EXPECT_NE(error.find(expected), std::string::npos) << name << ": " << error;
    }
}

TEST(QtSerialPortOpen, PortHeldByAnotherProgramIsBusy)
{
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0) << errno;
    {
        QtSerialPort holder;
        holder.setPortName(name);
        std::string error;
        ASSERT_TRUE(holder.open(error)) << error;
        // Another program: a child process (its lock is held by this one).
        EXPECT_EQ(OpenInAnotherProcess(name, false).rfind("The port is busy", 0), 0u);
        QtSerialPort second;
        second.setPortName(name);
        EXPECT_FALSE(second.open(error));
        EXPECT_EQ(error.rfind("The port is busy", 0), 0u) << error;
    }
    ::close(slave);
    ::close(master);
}

TEST(QtSerialPortOpen, PortThisUserMayNotOpenNamesTheDialoutGroup)
{
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0) << errno;
    // Nobody but root may open it now; the child never runs as root.
    ASSERT_EQ(::chmod(name, 0), 0) << errno;
    const std::string reason = OpenInAnotherProcess(name, true);
    EXPECT_EQ(reason.rfind("Permission denied", 0), 0u) << reason;
    EXPECT_NE(reason.find("dialout"), std::string::npos) << reason;
    ::close(slave);
    ::close(master);
}

} // namespace
