// What sharing the stream costs the receive path: the program's thread
// passes a 921600-baud stream (92160 bytes a second, in the 10 ms pieces a
// serial port delivers) to the NMEA server for a few seconds, first with no
// client, then with 16 clients on 127.0.0.1 that read in threads of their
// own. The figure is the CPU time of the program's thread alone (the
// server's copies and socket writes), as a share of one core.
//
//   build/bench/nmea_server_bench [SECONDS]
//
// Prints both shares and their difference; exits 1 when 16 clients cost more
// than 1 % of a core over none, or a client missed bytes.
#include "serial/nmea_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int BytesPerSecond = 921600 / 10;
constexpr int TickMs = 10;

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Result {
    double cpuShare = 0;
    bool complete = true;
};

Result Run(int clientCount, int seconds)
{
    tarvos::NmeaServer server;
    std::string error;
    if (!server.listen("0", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
    }
    const long long total = static_cast<long long>(BytesPerSecond) * seconds;
    std::vector<std::thread> clients;
    std::vector<long long> received(static_cast<std::size_t>(clientCount), 0);
    for (int i = 0; i < clientCount; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server.port());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::perror("connect");
            std::exit(2);
        }
        clients.emplace_back([fd, &count = received[static_cast<std::size_t>(i)], total] {
            char buffer[16384];
            while (count < total) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                count += n;
            }
            ::close(fd);
        });
    }
    while (server.clientCount() < clientCount)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

    std::string stream;
    for (int i = 0; static_cast<long long>(stream.size()) < total; ++i)
        stream += "$GPGGA,083559.00,4717.11437,N,00833.91522,E,1,08,1.01,499.6,M,48.0,M,," + std::to_string(i) + "\r\n";
    stream.resize(static_cast<std::size_t>(total));

    const std::size_t piece = static_cast<std::size_t>(BytesPerSecond) * TickMs / 1000;
    std::size_t at = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (at < stream.size()) {
            server.broadcast(std::string_view(stream).substr(at, piece));
            at += piece;
        }
        if (at >= stream.size()) {
            tick.stop();
            loop.quit();
        }
    });
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = ThreadCpuSeconds();
    tick.start(TickMs);
    loop.exec();
    // Let the last pieces go out.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    server.close();
    for (auto& t : clients)
        t.join();
    Result result;
    result.cpuShare = cpu / elapsed;
    for (const long long n : received)
        result.complete = result.complete && n == total;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const Result none = Run(0, seconds);
    const Result sixteen = Run(16, seconds);
    const double extra = (sixteen.cpuShare - none.cpuShare) * 100;
    std::printf("921600-baud stream for %d s: program thread %.3f %% of a core with no client, %.3f %% with 16 "
                "clients: %+.3f %% (limit 1 %%); every client got every byte: %s\n",
                seconds, none.cpuShare * 100, sixteen.cpuShare * 100, extra, sixteen.complete ? "yes" : "NO");
    return extra <= 1.0 && sixteen.complete ? 0 : 1;
}
