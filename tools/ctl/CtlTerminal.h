#pragma once

#include "platform/Dialogs.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

// A progress bar on a terminal, plain lines in steps of ten per cent
// otherwise; on standard error, so that the output stays the result.
class CTerminalProgress {
public:
    // `linesToo`: plain lines where no terminal shows the bar.
    CTerminalProgress(std::FILE* out, std::string title, bool linesToo = true)
        : out_(out), title_(std::move(title)), terminal_(::isatty(::fileno(out)) != 0), lines_(linesToo)
    {
    }
    ~CTerminalProgress() { Finish(); }
    CTerminalProgress(const CTerminalProgress&) = delete;
    CTerminalProgress& operator=(const CTerminalProgress&) = delete;

    void Show(int percent)
    {
        percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
        if (percent == shown_)
            return;
        if (terminal_) {
            constexpr int kWidth = 40;
            const int filled = percent * kWidth / 100;
            char tail[8];
            std::snprintf(tail, sizeof tail, "] %3d%%", percent);
            Line(title_ + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                 std::string(static_cast<std::size_t>(kWidth - filled), ' ') + tail);
        } else if (lines_ && (percent / 10 != shown_ / 10 || shown_ < 0)) {
            std::fprintf(out_, "%s: %d%%\n", title_.c_str(), percent / 10 * 10);
        }
        std::fflush(out_);
        shown_ = percent;
    }
    // What is going on before the bar moves ("Waiting for the loudspeaker's
    // loader..."), on a terminal only; the bar takes its place.
    void Say(const std::string& text)
    {
        if (!terminal_ || shown_ >= 0 || text.empty())
            return;
        Line(text);
        std::fflush(out_);
    }
    void Finish()
    {
        if (open_)
            std::fputc('\n', out_);
        open_ = false;
        width_ = 0;
    }

private:
    // Over the terminal's current line, blanking what a longer one left.
    void Line(std::string text)
    {
        const std::size_t width = text.size();
        if (text.size() < width_)
            text.append(width_ - text.size(), ' ');
        std::fprintf(out_, "\r%s", text.c_str());
        width_ = width;
        open_ = true;
    }

    std::FILE* out_;
    std::string title_;
    bool terminal_;
    bool lines_;
    bool open_ = false;
    std::size_t width_ = 0;
    int shown_ = -1;
};

// The transfer's progress dialog as a bar.
class CTerminalProgressDialog final : public IProgressDialog {
public:
    explicit CTerminalProgressDialog(std::FILE* out) : out_(out) {}

    void SetTitle(const std::string& title) override { title_ = title; }
    void SetText(const std::string& text) override
    {
        text_ = text;
        if (bar_)
            bar_->Say(text_);
    }
    // Nobody presses Cancel on a terminal; an interrupt ends the program.
    void SetCancelHandler(std::function<void()>) override {}
    void Open() override
    {
        bar_ = std::make_unique<CTerminalProgress>(out_, title_);
        bar_->Say(text_);
        open_ = true;
    }
    bool IsOpen() const override { return open_; }
    void SetRange(int low, int high) override
    {
        low_ = low;
        high_ = high > low ? high : low + 1;
    }
    void SetStep(int step) override { step_ = step; }
    void SetPos(int position) override
    {
        position_ = position;
        if (bar_)
            bar_->Show((position_ - low_) * 100 / (high_ - low_));
    }
    void StepIt() override { SetPos(position_ + step_ > high_ ? high_ : position_ + step_); }
    int GetPos() const override { return position_; }
    void End(int) override
    {
        bar_.reset();
        open_ = false;
    }

private:
    std::FILE* out_;
    std::string title_;
    std::string text_;
    std::unique_ptr<CTerminalProgress> bar_;
    bool open_ = false;
    int low_ = 0;
    int high_ = 100;
    int step_ = 1;
    int position_ = 0;
};

// What the transfers would show in message boxes, kept for the output:
// nobody is there to answer, so a question is answered No.
class CTerminalDialogs final : public IDialogs {
public:
    explicit CTerminalDialogs(std::FILE* out) : out_(out) {}

    MessageResult MessageBox(const std::string& text, const std::string&, MessageButtons buttons, MessageIcon) override
    {
        last_ = text;
        for (std::size_t at; (at = last_.find('\n')) != std::string::npos;)
            last_.replace(at, 1, " ");
        switch (buttons) {
        case MessageButtons::Ok:
            return MessageResult::Ok;
        case MessageButtons::OkCancel:
            return MessageResult::Cancel;
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel:
            return MessageResult::No;
        }
        return MessageResult::Cancel;
    }
    MessageResult DetailedMessageBox(const std::string& text, const std::string& detail, const std::string& caption,
                                     MessageButtons buttons, MessageIcon icon) override
    {
        return MessageBox(detail.empty() ? text : text + " " + detail, caption, buttons, icon);
    }
    std::optional<std::string> OpenFile(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> SaveFile(const std::string&, const std::string&, const std::string&,
                                        const std::string&) override
    {
        return std::nullopt;
    }
    void About(const AboutInfo&) override {}
    bool Configuration(PortConfiguration&) override { return false; }
    std::unique_ptr<IProgressDialog> CreateProgressDialog() override
    {
        return std::make_unique<CTerminalProgressDialog>(out_);
    }
    const std::string& LastMessage() const { return last_; }

private:
    std::FILE* out_;
    std::string last_;
};
