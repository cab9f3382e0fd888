#pragma once

#include <string>
#include <utility>
#include <vector>

// The settings report of an installation: for every member loudspeaker what
// it is, where it stands and every setting as the editor shows it, with the
// equaliser's response. Plain data; a report writer lays it out.
struct ReportLoudspeaker {
    using Field = std::pair<std::string, std::string>; // label, value
    std::string title;                                 // "1. Front Left"
    std::vector<Field> identity;                       // name, ID, group, model, release, online state, mute/solo
    std::vector<Field> settings;                       // every setting in the units the editor shows
    // The summed EQ response in dB at each grid frequency, as the edit page
    // draws it; empty draws no graph.
    std::vector<double> responseDb;
    std::vector<double> responseHz;
};

struct SettingsReport {
    std::string title;       // "T:RX Editor settings report"
    std::string projectFile; // the project's file name, or "(not saved)"
    std::string date;        // ISO date and time
    std::vector<ReportLoudspeaker> loudspeakers;
};

// Writes a report as a PDF, or as an HTML page when the path ends in .html
// or .htm. On failure the system's reason ("Permission denied").
class IReportWriter {
public:
    virtual ~IReportWriter() = default;
    struct Result {
        bool ok = false;
        std::string reason;
    };
    virtual Result Write(const SettingsReport& report, const std::string& path) = 0;
};
