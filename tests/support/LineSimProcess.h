#pragma once

// trx-linesim as a child process on its own pseudo-terminal, stopped with
// SIGTERM. The including target defines TRX_LINESIM_PROGRAM.
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class LineSimProcess {
public:
    explicit LineSimProcess(std::vector<std::string> args)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        args.insert(args.begin(), TRX_LINESIM_PROGRAM);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that is killed takes its simulator along.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(TRX_LINESIM_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The program prints its terminal once it is ready.
        pollfd p{out[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && ::poll(&p, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            path_ += c;
        ::close(out[0]);
    }
    ~LineSimProcess()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    LineSimProcess(const LineSimProcess&) = delete;
    LineSimProcess& operator=(const LineSimProcess&) = delete;

    bool Ready() const { return pid_ > 0 && !path_.empty(); }
    // The simulator's terminal.
    const std::string& Path() const { return path_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string path_;
};
