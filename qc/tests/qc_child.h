// tarvos-qc run as a child process by the end-to-end tests: its standard
// output and error read through pipes, its standard input given.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarvos::testing {

using namespace std::chrono_literals;

struct QcRun {
    int status = -1;          // exit status; -1 when it did not end by itself
    std::string out, err;
    std::vector<std::string> lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// tarvos-qc as a child process, its standard output and error read through
// pipes.
class Child {
public:
    ~Child()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);   // only a test that failed leaves it running
            finish(5s);
        }
    }

    // input: what the program reads on standard input (then its end);
    // without it standard input is /dev/null.
    bool start(const std::vector<std::string>& args, const std::string* input = nullptr)
    {
        int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
            return false;
        if (input && pipe2(inPipe, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input)
            posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        std::vector<std::string> all = {TARVOS_QC_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, TARVOS_QC_EXE, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        close(errPipe[1]);
        if (input) {
            close(inPipe[0]);
            // Small texts only: the pipe holds them whole.
            if (write(inPipe[1], input->data(), input->size()) != static_cast<ssize_t>(input->size()))
                return false;
            close(inPipe[1]);
        }
        out_ = outPipe[0];
        err_ = errPipe[0];
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        return true;
    }

    // Reads what has come, waiting up to waitMs; false once both pipes are closed.
    bool pump(int waitMs)
    {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (out_ < 0 && err_ < 0)
            return false;
        poll(fds, 2, waitMs);
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                (i == 0 ? out_ : err_) = -1;
            }
        }
        return out_ >= 0 || err_ >= 0;
    }

    // Reads until the condition holds on standard error or the time is up.
    bool waitForError(const std::string& part, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (run.err.find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !pump(50))
                return run.err.find(part) != std::string::npos;
        }
        return true;
    }

    void signal(int sig)
    {
        if (pid_ > 0)
            kill(pid_, sig);
    }

    // Reads to the end and collects the exit status; a child that overstays
    // limit is killed (its status stays -1).
    QcRun& finish(std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool killed = false;
        while (pump(50)) {
            if (!killed && std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                killed = true;
            }
        }
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && !killed && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
        pid_ = -1;
        return run;
    }

    QcRun run;

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
};

inline QcRun RunQc(const std::vector<std::string>& args, std::chrono::seconds limit,
                   const std::string* input = nullptr)
{
    Child child;
    if (!child.start(args, input))
        return {};
    return child.finish(limit);
}

} // namespace tarvos::testing
