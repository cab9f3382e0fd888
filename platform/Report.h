#pragma once

#include <string>
#include <utility>
#include <vector>

// A table of the report: a heading row and rows of cells, all text.
struct ReportTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// The settings report of an installation, to hand to a client: what each
// member loudspeaker is, where it stands and every setting in plain words,
// with the equaliser's response. Plain data; a report writer lays it out.
struct ReportLoudspeaker {
    using Field = std::pair<std::string, std::string>; // label, value
    std::string title;                                 // "1. Front Left"
    std::vector<Field> identity;                       // name, ID, group, model, release, line, mute/solo, set heard
    // The six equaliser bands: band, type, frequency, gain, Q, on or off.
    ReportTable equaliser;
    std::vector<Field> settings; // level, crossover, compressor, delay ... in their units
    // The summed EQ response in dB at each grid frequency, as the edit page
    // draws it; empty draws no graph.
    std::vector<double> responseDb;
    std::vector<double> responseHz;
};

struct SettingsReport {
    std::string title;     // "Loudspeaker System Settings"
    std::string generator; // "T:RX Editor 1.0"
    std::string date;      // ISO date and time
    // The first page's account of the installation: project, venue,
    // installer, client, the project's file, in that order.
    std::vector<ReportLoudspeaker::Field> installation;
    // One row per member loudspeaker.
    ReportTable summary;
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
