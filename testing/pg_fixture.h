// A real PostgreSQL server for the tests: initdb into a temporary folder,
// the server listening only on a Unix socket in that folder, stopped and
// removed at the end. The server refuses to run as root, so under root (as
// in CI) it runs as "nobody" in a folder that user owns.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarvos::testing {

class PgFixture {
public:
    PgFixture() = default;
    ~PgFixture()
    {
        stop();
        if (!root_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(root_, ec);
        }
    }
    PgFixture(const PgFixture&) = delete;
    PgFixture& operator=(const PgFixture&) = delete;

    // The folder of the newest PostgreSQL installed; empty when none.
    static std::string BinFolder()
    {
        std::string best;
        int bestVersion = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            const int version = std::atoi(entry.path().filename().c_str());
            if (version > bestVersion && std::filesystem::exists(entry.path() / "bin/initdb")) {
                bestVersion = version;
                best = (entry.path() / "bin").string();
            }
        }
        return best;
    }

    // initdb and start; false with error() on failure.
    bool start()
    {
        bin_ = BinFolder();
        if (bin_.empty())
            return failed("no PostgreSQL server installed (Debian: postgresql)");
        char folder[] = "/tmp/tarvos-pg-XXXXXX";
        if (!mkdtemp(folder))
            return failed(std::string("mkdtemp: ") + std::strerror(errno));
        root_ = folder;
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody)
                return failed("running as root, and there is no user nobody to run the server");
            uid_ = nobody->pw_uid;
            gid_ = nobody->pw_gid;
            if (chown(root_.c_str(), uid_, gid_) != 0)
                return failed(std::string("chown: ") + std::strerror(errno));
        }
        if (!run({bin_ + "/initdb", "-D", data(), "-A", "trust", "-U", user(), "--no-sync", "-E", "UTF8",
                  "--locale=C"}))
            return failed("initdb failed: " + log());
        if (mkdir(socketFolder().c_str(), 0700) != 0 || (uid_ != 0 && chown(socketFolder().c_str(), uid_, gid_) != 0))
            return failed(std::string("socket folder: ") + std::strerror(errno));
        return startServer();
    }

    // Starts the server again after stop().
    bool startServer()
    {
        if (!run({bin_ + "/pg_ctl", "-D", data(), "-l", root_ + "/server.log", "-w", "-t", "30", "-o",
                  "-k " + socketFolder() + " -c listen_addresses= -c fsync=off -c max_connections=60", "start"}))
            return failed("pg_ctl start failed: " + log() + serverLog());
        running_ = true;
        return true;
    }

    void stop()
    {
        if (running_)
            run({bin_ + "/pg_ctl", "-D", data(), "-m", "fast", "-w", "stop"});
        running_ = false;
    }

    // A new empty database; false with error() on failure.
    bool createDatabase(const std::string& name)
    {
        if (!run({bin_ + "/createdb", "-h", socketFolder(), "-U", user(), name}))
            return failed("createdb failed: " + log());
        return true;
    }

    // postgresql://tarvos@/NAME?host=SOCKET
    std::string url(const std::string& database) const
    {
        return "postgresql://" + user() + "@/" + database + "?host=" + socketFolder();
    }
    std::string socketFolder() const { return root_ + "/socket"; }
    static std::string user() { return "tarvos"; }
    const std::string& error() const { return error_; }
    bool running() const { return running_; }

private:
    std::string data() const { return root_ + "/data"; }

    bool failed(std::string why)
    {
        error_ = std::move(why);
        return false;
    }

    std::string log() const
    {
        std::ifstream in(root_ + "/command.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string serverLog() const
    {
        std::ifstream in(root_ + "/server.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs a command (as nobody when we are root), its output into
    // command.log; true when it exits with 0.
    bool run(std::vector<std::string> args) const
    {
        if (uid_ != 0) {
            args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
                                       "--regid=" + std::to_string(gid_), "--clear-groups"});
        }
        const std::string logPath = root_ + "/command.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The server's user cannot read root's home or the test's folder.
        const std::string home = "HOME=" + root_;
        std::vector<std::string> env = {home, "PATH=/usr/bin:/bin", "LC_ALL=C"};
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return false;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string bin_;
    std::string root_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool running_ = false;
    std::string error_;
};

} // namespace tarvos::testing
