#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLocalServer;

// One running copy per user and settings folder. The first copy listens on a
// local socket; a later copy connects, asks it to come to the front (and to
// open the project it was started with) and steps aside. A socket left
// behind by a crashed copy is cleared.
class SingleInstance {
public:
    // What the first copy does when another one asks for it.
    using RaiseRequest = std::function<void()>;
    // What the first copy does with a project another copy was started with.
    using OpenRequest = std::function<void(const QString& file)>;

    explicit SingleInstance(QString name = DefaultName(QString()));
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this copy is the one that runs; false when another copy was
    // found and asked to raise itself and to open `file` (when not empty).
    bool Acquire(const QString& file = {});
    void SetRaiseRequest(RaiseRequest onRaise);
    void SetOpenRequest(OpenRequest onOpen);

    // "trx-editor-<uid>-<hash of the settings folder>": copies with private
    // settings folders (the demo's) do not see each other. A copy started
    // for one line (`line`, its --port) adds "-<hash of the line>": a copy
    // for another line opens a window of its own.
    static QString DefaultName(const QString& line = {});
    const QString& Name() const { return name_; }

private:
    bool AskRunningCopy(const QString& file);
    void OnConnection();
    void Take(QByteArray& received, bool& raised);

    QString name_;
    std::unique_ptr<QLocalServer> server_;
    RaiseRequest onRaise_;
    OpenRequest onOpen_;
    bool raisePending_ = false;
    QStringList openPending_;
};
