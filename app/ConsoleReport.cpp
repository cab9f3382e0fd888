#include "app/Console.h"
#include "model/FileReason.h"
#include "model/FileStore.h"
#include "panels/InfoPanel.h"
#include "panels/SettingsReport.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

// File > Export Report...: the settings of every member loudspeaker, for the
// site documentation, as a PDF or (by the file's extension) an HTML page.

namespace {

constexpr const char* kReportFilter = "PDF Document (*.pdf)|*.pdf|HTML Page (*.html)|*.html||";
constexpr const char* kReportExtension = "pdf";
constexpr const char* kReportFailed = "Report could not be written!";
constexpr const char* kReportCaption = "Export Report Error";

std::string Now()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

} // namespace

SettingsReport CConsole::BuildReport()
{
    SettingsReport report;
    report.title = "T:RX Editor settings report";
    report.projectFile = files_.ProjectFile().empty() ? std::string("(not saved)")
                                                      : std::filesystem::path(files_.ProjectFile()).filename().string();
    report.date = Now();
    for (int i = 0; i < systemPanel_.GetCount(); ++i) {
        const LoudspeakerData& data = systemPanel_.GetLoudspeaker(i).Data();
        ReportMember member;
        member.slot = i;
        member.deviceId = systemPanel_.DeviceId(i);
        member.data = &data;
        member.online = deviceListPanel_.StatusLabel(i).GetText();
        member.release = CInfoPanel::ReleaseText(data.status);
        report.loudspeakers.push_back(DescribeLoudspeaker(member));
    }
    return report;
}

bool CConsole::ExportReport()
{
    if (platform_.reports == nullptr)
        return false;
    const std::string stem = files_.ProjectFile().empty() ? std::string("report")
                                                          : std::filesystem::path(files_.ProjectFile()).stem().string();
    const auto chosen = folders_.Save(FileKind::Report, kReportFilter, kReportExtension, stem + ".pdf");
    if (!chosen)
        return false;
    const std::string path = WithDefaultExtension(*chosen, kReportExtension);
    const IReportWriter::Result result = platform_.reports->Write(BuildReport(), path);
    if (!result.ok) {
        const std::string reason = result.reason.empty() ? FileFailureReason(path, FileAccess::Write) : result.reason;
        platform_.dialogs->DetailedMessageBox(kReportFailed, FileDetail(path, reason), kReportCaption,
                                              MessageButtons::Ok, MessageIcon::Error);
    }
    return result.ok;
}
