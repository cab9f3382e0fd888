/*
 * Runs the two filter list commands, each of which starts from the current record and a path
 * picked in a file dialog. Import reads the file, fits bands to its filters, describes the outcome
 * in a preview and hands the bands to the session only once the user confirms. Export goes the
 * other way, from the record's own bands to a written file. A missing record or a cancelled dialog
 * ends either command quietly with false, while a file that cannot be read or written is reported
 * first.
 */
#include "app/Console.h"

// Edit > Import EQ Filters... and Export EQ Filters...: the filter lists of
// room-measurement software, fitted to the current loudspeaker's six bands
// (model/dsp/EqFit) and applied as one step of ordinary edits
// (session/EqImport), or its bands written as such a list.

#include "model/FileStore.h"
#include "model/ParameterValues.h"
#include "model/dsp/EqFit.h"
#include "model/dsp/FilterList.h"
#include "session/EqImport.h"

#include <filesystem>

namespace {

constexpr const char* kEqFilter = "Filter List (*.txt)|*.txt|All Files (*)|*||";
constexpr const char* kEqExtension = "txt";
constexpr const char* kImportTitle = "Import EQ Filters";
constexpr const char* kExportTitle = "Export EQ Filters";

// "Band 2: parametric, -6 dB, 63 Hz, Q 4.8" in the units the pages show.
std::string BandText(const LoudspeakerData& current, const eqfit::BandSet& bands, int k)
{
    // k counts from 0 and must stay below the number of bands, but the text counts from 1, so k =
    // 1 gives "Band 2".
    const eqfit::BandSetting& b = bands[static_cast<std::size_t>(k)];
    const std::string head = "Band " + std::to_string(k + 1) + ": ";
    if (!b.on)
        return head + "off";
    // The fitted band goes into a copy, so the shared parameter descriptions can format it while
    // the record itself stays as it is.
    LoudspeakerData d = current;
    d.settings.band[static_cast<std::size_t>(k)] = {1, b.type, b.gain, b.frequency, b.q};
    const auto text = [&](ParameterId id) { return paramvalues::ValueText(Describe(id), k, d); };
    std::string line = head + text(ParameterId::BandType);
    // The two cut types show no gain, and only a parametric band shows its Q.
    if (b.type != kEqLowCut && b.type != kEqHighCut)
        line += ", " + text(ParameterId::BandGain);
    line += ", " + text(ParameterId::BandFreq);
    if (b.type == kEqParametric)
        line += ", Q " + text(ParameterId::BandQ);
    return line;
}

} // namespace

bool CConsole::ImportEqFilters()
{
    const LoudspeakerData* current = session_.System().CurrentRecord();
    // Checked before the dialog opens, as the preview below reads through this pointer.
    if (current == nullptr)
        return false;
    const auto chosen = folders_.Open(FileKind::EqFilters, kImportTitle, kEqFilter, kEqExtension);
    if (!chosen)
        return false;
    const filterlist::FileResult file = filterlist::ReadFile(*chosen);
    if (!file.list) {
        platform_.dialogs->DetailedMessageBox("The file is not a filter list that can be imported.", file.message,
                                              kImportTitle, MessageButtons::Ok, MessageIcon::Exclamation);
        return false;
    }
    const eqfit::FitResult fit = eqfit::Fit(*file.list);
    EqImportPreview preview;
    preview.file = *chosen;
    preview.imported.assign(fit.imported.begin(), fit.imported.end());
    preview.fitted.assign(fit.fitted.begin(), fit.fitted.end());
    preview.largestDifferenceDb = fit.largestDifferenceDb;
    preview.rmsDifferenceDb = fit.rmsDifferenceDb;
    for (int k = 0; k < eqfit::kBands; ++k)
        preview.bands.push_back(BandText(*current, fit.bands, k));
    for (const eqfit::LeftOut& left : fit.leftOut)
        preview.leftOut.push_back("Filter " + std::to_string(left.number) + " (" + left.filter + "): " + left.reason);
    // Nothing has been edited up to here, so declining leaves the session as it was.
    if (!platform_.dialogs->ConfirmEqImport(preview))
        return false;
    return eqimport::Apply(session_, fit.bands);
}

bool CConsole::ExportEqFilters()
{
    const LoudspeakerData* current = session_.System().CurrentRecord();
    if (current == nullptr)
        return false;
    // An unnamed loudspeaker is offered "eq.txt".
    const std::string name = current->info.Name().empty() ? std::string("eq") : current->info.Name();
    const auto chosen = folders_.Save(FileKind::EqFilters, kExportTitle, kEqFilter, kEqExtension, name + ".txt");
    if (!chosen)
        return false;
    const std::string path = WithDefaultExtension(*chosen, kEqExtension);
    const std::string problem = filterlist::WriteFile(path, eqfit::Export(eqimport::BandsOf(*current)));
    // An empty text means the list was written; otherwise it holds the reason shown.
    if (!problem.empty()) {
        platform_.dialogs->DetailedMessageBox("The filter list could not be written.", problem, kExportTitle,
                                              MessageButtons::Ok, MessageIcon::Error);
        return false;
    }
    return true;
}
