#pragma once

// Debian's headless Chromium as a child process, driven through its
// DevTools protocol over a WebSocket: navigation, script evaluation, real
// mouse and touch input, and screenshots. Every wait ends at a deadline.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QWebSocket>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class CHeadlessBrowser {
public:
    // Long enough for a loaded two-core machine.
    static constexpr std::chrono::milliseconds kDeadline{30000};

    CHeadlessBrowser();
    ~CHeadlessBrowser();
    CHeadlessBrowser(const CHeadlessBrowser&) = delete;
    CHeadlessBrowser& operator=(const CHeadlessBrowser&) = delete;

    static bool Installed();
    // Starts the browser with one blank page attached; false with Error() set.
    bool Start();
    const std::string& Error() const { return error_; }

    // A DevTools command on the page; the result, or nothing with Error() set.
    std::optional<QJsonObject> Call(const QString& method, const QJsonObject& params = {});

    // The page at a size, as a phone or a tablet shows it.
    bool SetViewport(int width, int height, double scale, bool mobile);
    bool Navigate(const QString& url);
    // The value of a script expression (promises awaited); nothing when it threw.
    std::optional<QJsonValue> Evaluate(const QString& expression);
    // Until the expression is true in the page, checked there as it runs.
    bool WaitUntil(const QString& expression, std::chrono::milliseconds deadline = kDeadline);
    // The centre of the element `selector` selects, in the page's CSS pixels.
    std::optional<std::pair<double, double>> Centre(const QString& selector);

    bool Click(double x, double y);
    bool Tap(double x, double y);
    // A press at `from`, `steps` moves to `to`, a release: a mouse with its
    // left button or one finger.
    bool MouseDrag(std::pair<double, double> from, std::pair<double, double> to, int steps);
    bool TouchDrag(std::pair<double, double> from, std::pair<double, double> to, int steps);
    // What the viewport shows, as PNG.
    QByteArray Screenshot();

private:
    std::optional<QJsonObject> Send(const QString& method, const QJsonObject& params, const QString& session);
    std::optional<QJsonObject> Mouse(const QString& type, double x, double y, int buttons);
    std::optional<QJsonObject> Touch(const QString& type, std::optional<std::pair<double, double>> at);

    pid_t pid_ = -1;
    std::filesystem::path profile_;
    QWebSocket socket_;
    QString session_;
    int nextId_ = 0;
    std::map<int, QJsonObject> replies_;
    std::string error_;
};
