#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` to `path` whole or not at all: beside it, then renamed over
// it. Unbuffered, so that a full disk fails the write that met it and the
// old file stays: Qt 6.4's QSaveFile, buffered, reports success for a
// flush that failed and leaves an empty file. On failure `reason` is the
// system's ("No space left on device"), or empty where Qt gave none.
bool SaveWhole(const QString& path, const QByteArray& bytes, QString& reason);
