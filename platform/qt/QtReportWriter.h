#pragma once

#include "platform/Report.h"

#include <QString>

// The settings report as a PDF (Qt's own PDF writer, A4, one page per
// loudspeaker after the cover lines) or, for a path ending in .html or
// .htm, as one HTML page with the response curves drawn in SVG.
class QtReportWriter final : public IReportWriter {
public:
    Result Write(const SettingsReport& report, const std::string& path) override;

    static QString Html(const SettingsReport& report);
    static bool IsHtmlPath(const std::string& path);
};
