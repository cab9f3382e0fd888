#pragma once

// While it lives, a write past `bytes` into any file fails as the kernel
// fails it ("File too large") instead of raising SIGXFSZ: a real write
// error in the middle of a save, made without root and without a full disk.
#include <csignal>
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        held_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit low = old_;
        low.rlim_cur = bytes;
        held_ = held_ && ::setrlimit(RLIMIT_FSIZE, &low) == 0;
    }
    ~FileSizeLimit()
    {
        if (held_)
            ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Held() const { return held_; }

private:
    rlimit old_{};
    bool held_ = false;
    void (*signal_)(int) = SIG_DFL;
};
