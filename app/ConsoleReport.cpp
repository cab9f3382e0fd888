/*
 * Gathers the installation's details and the loudspeaker records into one report and hands it to
 * the platform's report writer. ExportReport drives the run in order: details asked, details
 * remembered, path chosen, report built and written; a question the user cancels ends it there.
 * The details travel through the settings store, where one run leaves them and the next finds them
 * to prefill the dialog. BuildReport changes nothing in the system; it reads the records as they
 * stand when the path has been chosen.
 */
#include "app/Console.h"
#include "model/FileReason.h"
#include "model/FileStore.h"
#include "model/ValueTables.h"
#include "panels/SettingsReport.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

// File > Export Report...: the installation's details, then every member
// loudspeaker's settings, for the installer to hand to the client, as a PDF
// or (by the file's extension) an HTML page.

#ifndef TRX_VERSION
#define TRX_VERSION "1.0"
#endif

namespace {

constexpr const char* kReportFilter = "PDF Document (*.pdf)|*.pdf|HTML Page (*.html)|*.html||";
constexpr const char* kReportExtension = "pdf";
constexpr const char* kReportFailed = "Report could not be written!";
constexpr const char* kReportCaption = "Export Report Error";
constexpr const char* kReportTitle = "Export Report";

// Where the details are kept between runs; the project's name only for the
// file it was given for.
constexpr const char* kSection = "Report";
// These two keys belong together: the name is only read back when the file stored beside it is the
// current one.
constexpr const char* kProjectKey = "Project";
constexpr const char* kProjectFileKey = "ProjectFile";
constexpr const char* kVenueKey = "Venue";
constexpr const char* kInstallerKey = "Installer";
constexpr const char* kClientKey = "Client";

std::string Now()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // localtime_r fills a buffer of the caller's own, unlike localtime, whose shared result
    // another call could overwrite. The format below takes 16 characters for a four-digit year, so
    // 32 leave room for the terminator.
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Stands in for an empty value, so a detail left blank still shows something in its place in the
// report.
std::string OrDash(const std::string& text)
{
    return text.empty() ? std::string("-") : text;
}

} // namespace

// What the details dialog starts with. Without a settings store, or for a key never written, a
// detail is empty and the user fills it in.
ReportDetails CConsole::RememberedReportDetails() const
{
    ReportDetails details;
    const ISettingsStore* settings = platform_.settings;
    const auto get = [settings](const char* key) {
        return settings != nullptr ? settings->GetString(kSection, key).value_or(std::string()) : std::string();
    };
    details.venue = get(kVenueKey);
    details.installer = get(kInstallerKey);
    details.client = get(kClientKey);
    const std::string& file = files_.ProjectFile();
    if (get(kProjectFileKey) == file)
        details.project = get(kProjectKey);
    // With no name remembered for this file, the file's own name serves: "Hall.v2.prj" gives
    // "Hall.v2", since stem() drops the last extension only. A project without a file leaves the
    // name empty.
    if (details.project.empty() && !file.empty())
        details.project = std::filesystem::path(file).stem().string();
    return details;
}

// Writes under the same keys RememberedReportDetails reads, so a change to one needs the other.
// Empty details are written too, which lets the user clear an old venue or client.
void CConsole::RememberReportDetails(const ReportDetails& details)
{
    ISettingsStore* settings = platform_.settings;
    if (settings == nullptr)
        return;
    settings->SetString(kSection, kProjectKey, details.project);
    settings->SetString(kSection, kProjectFileKey, files_.ProjectFile());
    settings->SetString(kSection, kVenueKey, details.venue);
    settings->SetString(kSection, kInstallerKey, details.installer);
    settings->SetString(kSection, kClientKey, details.client);
    settings->Flush();
}

SettingsReport CConsole::BuildReport(const ReportDetails& details)
{
    SettingsReport report;
    report.title = "Loudspeaker System Settings";
    report.generator = std::string("T:RX Editor ") + TRX_VERSION;
    report.date = Now();
    const std::string& file = files_.ProjectFile();
    report.installation = {
        {"Project", OrDash(details.project)},
        {"Venue", OrDash(details.venue)},
        {"Installer", OrDash(details.installer)},
        {"Client", OrDash(details.client)},
        {"Project file", file.empty() ? std::string("(not saved)") : std::filesystem::path(file).filename().string()},
    };
    // The header and the rows of SummaryRow form one table, so their columns have to stay in step.
    report.summary.header = SummaryHeader();
    // Each pass adds one summary row and one detailed entry, which keeps both lists in slot order
    // and equally long.
    for (int i = 0; i < system_.GetCount(); ++i) {
        const LoudspeakerData& data = system_.Record(i);
        ReportMember member;
        member.slot = i;
        member.deviceId = system_.DeviceId(i);
        // Points at the record in system_, not at a copy; member itself lasts for this pass only.
        member.data = &data;
        member.answering = system_.IsAnswering(i);
        // A release the loudspeaker never told is not guessed.
        member.release = OrDash(ReleaseText(data.status));
        member.hearingB = session_.CompareSets().HearingB(i);
        report.summary.rows.push_back(SummaryRow(member));
        report.loudspeakers.push_back(DescribeLoudspeaker(member));
    }
    return report;
}

// True only when the report was written. False covers a missing writer, a cancelled dialog and a
// failed write alike, and of these only the failed write shows a message.
bool CConsole::ExportReport()
{
    if (platform_.reports == nullptr)
        return false;
    ReportDetails details = RememberedReportDetails();
    if (!platform_.dialogs->AskReportDetails(details))
        return false;
    // Kept before the path is asked for, so the typed details survive a cancelled save dialog.
    RememberReportDetails(details);
    const std::string stem = files_.ProjectFile().empty() ? std::string("report")
                                                          : std::filesystem::path(files_.ProjectFile()).stem().string();
    const auto chosen = folders_.Save(FileKind::Report, kReportTitle, kReportFilter, kReportExtension, stem + ".pdf");
    if (!chosen)
        return false;
    // The completed path is used for the writing and for the error message, so the user reads the
    // name that was really tried.
    const std::string path = WithDefaultExtension(*chosen, kReportExtension);
    const IReportWriter::Result result = platform_.reports->Write(BuildReport(details), path);
    if (!result.ok) {
        // The writer's own reason comes first; only when it gives none is one worked out from the
        // path.
        const std::string reason = result.reason.empty() ? FileFailureReason(path, FileAccess::Write) : result.reason;
        platform_.dialogs->DetailedMessageBox(kReportFailed, FileDetail(path, reason), kReportCaption,
                                              MessageButtons::Ok, MessageIcon::Error);
    }
    return result.ok;
}
