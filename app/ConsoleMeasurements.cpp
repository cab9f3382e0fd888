/*
 * Keeps the measurements of all loudspeakers in one list, measurements_, where each entry carries
 * the slot it belongs to and its levels by frequency. Importing, loading a project and the graph's
 * menu change that list and then call ShowMeasurements, which rebuilds the graph's overlays from
 * it. Saving copies the list into the companion. The fit reads one entry, predicts as often as the
 * dialog asks without changing anything, and hands the final bands to the session only after the
 * dialog is accepted. Indices into the list hold only until something is erased from it.
 */
#include "app/Console.h"

// File > Import Measurement... and the measurements on the edit page's
// graph (each drawn alone and with the bands, normalised at one frequency,
// hidden and shown from the graph's menu, kept in the project's companion
// file); Edit > Fit EQ to Target..., which designs the six bands that bring
// a measurement closest to a target (model/dsp/Measurement) and applies
// them as one step of ordinary edits (session/EqImport).

#include "model/ParameterValues.h"
#include "model/dsp/EqFit.h"
#include "model/dsp/Measurement.h"
#include "session/EqImport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

constexpr const char* kMeasurementFilter = "Measurements (*.txt;*.frd)|*.txt;*.frd|All Files (*)|*||";
constexpr const char* kImportTitle = "Import Measurement";
constexpr const char* kFitTitle = "Fit EQ to Target";

// A measurement and the same with the bands in colours of one family, each
// family clear of the white bands' curve and the grey grid.
constexpr Colour kMeasuredColours[] = {Rgb(235, 140, 40), Rgb(90, 150, 255), Rgb(80, 190, 100)};
constexpr Colour kCorrectedColours[] = {Rgb(255, 235, 80), Rgb(130, 240, 255), Rgb(215, 255, 120)};
// The remainder by this count indexes both colour tables, so they must stay the same length: a
// colour added only to the measured ones would read past the end of the corrected ones.
constexpr std::size_t kColourFamilies = std::size(kMeasuredColours);

// A menu entry stores its position in this table, not the frequency.
constexpr double kNormaliseChoices[] = {100.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0};

// Whole kilohertz lose their decimals, so 2000 gives "2 kHz" and 250 gives "250 Hz".
std::string HzText(double hz)
{
    if (hz >= 1000.0) {
        const double k = hz / 1000.0;
        return (k == std::floor(k) ? std::to_string(static_cast<int>(k)) : std::to_string(k)) + " kHz";
    }
    return std::to_string(static_cast<int>(std::lround(hz))) + " Hz";
}

// The graph's column nearest to a frequency.
int ColumnOf(double hz)
{
    // The grid spans three decades, 20 Hz to 20 kHz, with columns evenly spaced in the logarithm.
    // 20 Hz gives column 0, 20 kHz the last one, and about 632 Hz, one and a half decades up, the
    // middle. Clamping keeps a frequency from outside the range on the graph.
    const double at = (eqfit::kGridPoints - 1) * std::log10(std::clamp(hz, 20.0, 20000.0) / 20.0) / 3.0;
    return static_cast<int>(std::lround(at));
}

eqfit::Curve LevelsOf(const CompanionMeasurement& m)
{
    std::vector<measurement::Point> points;
    // The two lists may differ in length; what has no partner is dropped.
    for (std::size_t i = 0; i < m.hz.size() && i < m.db.size(); ++i)
        points.push_back({m.hz[i], m.db[i]});
    // Points are put in ascending frequency before they are resampled; those at the same frequency
    // keep their stored order.
    std::stable_sort(points.begin(), points.end(),
                     [](const measurement::Point& a, const measurement::Point& b) { return a.hz < b.hz; });
    return measurement::OnGrid(points);
}

// "Band 2: parametric, -6 dB, 63 Hz, Q 4.8" in the units the pages show.
std::string BandLine(const LoudspeakerData& current, const eqfit::BandSet& bands, int k)
{
    const eqfit::BandSetting& b = bands[static_cast<std::size_t>(k)];
    const std::string head = "Band " + std::to_string(k + 1) + ": ";
    if (!b.on)
        return head + "off";
    // The value texts are made from a whole record, so the fitted band is put into a copy; the
    // loudspeaker's own settings stay as they are.
    LoudspeakerData d = current;
    d.settings.band[static_cast<std::size_t>(k)] = {1, b.type, b.gain, b.frequency, b.q};
    const auto text = [&](ParameterId id) { return paramvalues::ValueText(Describe(id), k, d); };
    return head + text(ParameterId::BandType) + ", " + text(ParameterId::BandGain) + ", " +
           text(ParameterId::BandFreq) + ", Q " + text(ParameterId::BandQ);
}

} // namespace

// Returns positions in measurements_.list, in list order and hidden ones included. A slot of -1,
// when no loudspeaker is current, finds none.
std::vector<std::size_t> CConsole::MeasurementsOf(int slot) const
{
    std::vector<std::size_t> found;
    for (std::size_t k = 0; k < measurements_.list.size(); ++k) {
        if (measurements_.list[k].record == slot)
            found.push_back(k);
    }
    return found;
}

ProjectCompanion CConsole::CompanionToSave() const
{
    ProjectCompanion companion = system_.MembersCompanion();
    companion.scenes = session_.Scenes().List();
    companion.measurements = measurements_;
    // A record that is no longer a member takes its measurements with it.
    std::erase_if(companion.measurements.list,
                  [&](const CompanionMeasurement& m) { return m.record >= system_.GetCount(); });
    return companion;
}

void CConsole::TakeMeasurements(const CompanionContents& companion)
{
    // A companion that was not read empties the list, so the previous project's measurements do
    // not stay on the graph.
    measurements_ =
        companion.state == CompanionState::Read ? companion.companion.measurements : CompanionMeasurements{};
    // Saved by record, shown by slot: after a scan a record may have gone
    // to its loudspeaker's slot; one that found no slot is left out.
    for (CompanionMeasurement& m : measurements_.list)
        m.record = system_.SlotOfProjectRecord(m.record);
    std::erase_if(measurements_.list, [](const CompanionMeasurement& m) { return m.record < 0; });
    ShowMeasurements();
}

void CConsole::ShowMeasurements()
{
    std::vector<CEqGraph::Overlay> overlays;
    std::size_t family = 0;
    for (const std::size_t k : MeasurementsOf(shown_)) {
        const CompanionMeasurement& m = measurements_.list[k];
        if (m.shown) {
            const eqfit::Curve levels = LevelsOf(m);
            overlays.push_back({{levels.begin(), levels.end()},
                                kMeasuredColours[family % kColourFamilies],
                                kCorrectedColours[family % kColourFamilies]});
        }
        // Hidden measurements use up a colour family too, so hiding one does not recolour the
        // rest: with the second of three hidden, the third stays green. A fourth starts again at
        // orange.
        ++family;
    }
    editPanel_.EqGraph().SetOverlays(std::move(overlays), ColumnOf(measurements_.normaliseHz));
    editPanel_.EqGraph().Invalidate();
}

bool CConsole::ImportMeasurement()
{
    const int slot = system_.GetCurrent();
    if (system_.CurrentRecord() == nullptr)
        return false;
    const auto chosen = folders_.Open(FileKind::Measurement, kImportTitle, kMeasurementFilter, "txt");
    if (!chosen)
        return false;
    const measurement::FileResult file = measurement::ReadFile(*chosen);
    if (!file.points) {
        platform_.dialogs->DetailedMessageBox("The file is not a measurement that can be imported.", file.message,
                                              kImportTitle, MessageButtons::Ok, MessageIcon::Exclamation);
        return false;
    }
    // What is kept is the curve resampled to the graph's grid, one pair for each grid point, not
    // the file's own points.
    const eqfit::Curve levels = measurement::OnGrid(*file.points);
    CompanionMeasurement m;
    m.record = slot;
    m.name = std::filesystem::path(*chosen).filename().string();
    for (int i = 0; i < eqfit::kGridPoints; ++i) {
        m.hz.push_back(eqfit::GridHz(i));
        m.db.push_back(levels[static_cast<std::size_t>(i)]);
    }
    measurements_.list.push_back(std::move(m));
    MarkProjectChanged();
    ShowMeasurements();
    return true;
}

void CConsole::ShowGraphMenu()
{
    enum class Action { Toggle, Normalise, Import, RemoveHidden };
    struct Entry {
        Action action;
        std::size_t index;
    };
    // Both lists grow in step, since the menu answers with a row number; a separator has an empty
    // entry. With two measurements, rows 0 and 1 toggle them, 2 is a separator, 3 to 8 normalise,
    // 9 is a separator, 10 imports and 11 removes. With none, import is row 0.
    std::vector<MenuChoice> choices;
    std::vector<std::optional<Entry>> entries;
    const std::vector<std::size_t> mine = MeasurementsOf(shown_);
    for (const std::size_t k : mine) {
        choices.push_back({measurements_.list[k].name, true, measurements_.list[k].shown, true});
        entries.push_back(Entry{Action::Toggle, k});
    }
    if (!mine.empty()) {
        choices.push_back({});
        entries.push_back(std::nullopt);
        for (std::size_t n = 0; n < std::size(kNormaliseChoices); ++n) {
            const double hz = kNormaliseChoices[n];
            // Exact comparison works because the menu sets this value from the same table; any
            // other value leaves all six unticked.
            choices.push_back({"Normalise at " + HzText(hz), true, measurements_.normaliseHz == hz, true});
            entries.push_back(Entry{Action::Normalise, n});
        }
        choices.push_back({});
        entries.push_back(std::nullopt);
    }
    choices.push_back({"Import Measurement...", false, false, system_.CurrentRecord() != nullptr});
    entries.push_back(Entry{Action::Import, 0});
    const bool anyHidden =
        std::any_of(mine.begin(), mine.end(), [&](std::size_t k) { return !measurements_.list[k].shown; });
    choices.push_back({"Remove Hidden Measurements", false, false, anyHidden});
    entries.push_back(Entry{Action::RemoveHidden, 0});

    const std::optional<int> chosen = platform_.dialogs->ContextMenu(choices);
    if (!chosen || *chosen < 0)
        return;
    const auto at = static_cast<std::size_t>(*chosen);
    if (at >= entries.size() || !entries[at] || !choices[at].enabled)
        return;
    const Entry entry = *entries[at];
    switch (entry.action) {
    case Action::Toggle:
        measurements_.list[entry.index].shown = !measurements_.list[entry.index].shown;
        break;
    case Action::Normalise:
        measurements_.normaliseHz = kNormaliseChoices[entry.index];
        break;
    case Action::Import:
        ImportMeasurement();
        // The import marks the project and redraws by itself, and a cancelled one must not mark
        // the project changed.
        return;
    case Action::RemoveHidden:
        std::erase_if(measurements_.list,
                      [&](const CompanionMeasurement& m) { return m.record == shown_ && !m.shown; });
        break;
    }
    MarkProjectChanged();
    ShowMeasurements();
}

void CConsole::PostGraphMenu()
{
    // After the press has been handled, so the menu's own loop does not run inside it.
    platform_.timers->PostToWindow([this, alive = std::weak_ptr<int>(alive_)] {
        // The call may come late: the weak pointer is tested before any member is read, and the
        // click test is repeated because a scan or transfer may have begun since the press.
        if (alive.lock() && !destroyed_ && ControlsTakeClicks())
            ShowGraphMenu();
    });
}

bool CConsole::HasMeasurement() const
{
    return !MeasurementsOf(system_.GetCurrent()).empty();
}

// Fills either the problem text or the curves, errors and band lines. The bands are written only
// on success, and may be null when just the preview is wanted. The frequency the graph is
// normalised at plays no part here.
EqFitPreview CConsole::PredictFit(const EqFitRequest& request, eqfit::BandSet* bands) const
{
    EqFitPreview preview;
    const LoudspeakerData* current = system_.CurrentRecord();
    const std::vector<std::size_t> mine = MeasurementsOf(system_.GetCurrent());
    if (current == nullptr || request.measurement < 0 || static_cast<std::size_t>(request.measurement) >= mine.size()) {
        preview.problem = "The loudspeaker has no such measurement.";
        return preview;
    }
    // Written as a negated whole so that a NaN, which fails each comparison, is refused as well.
    if (!(request.fromHz >= 20.0 && request.toHz <= 20000.0 && request.toHz > request.fromHz)) {
        preview.problem = "The range must run upwards between 20 Hz and 20 kHz.";
        return preview;
    }
    measurement::Target target;
    target.lowHz = request.fromHz;
    target.highHz = request.toHz;
    // A negative limit counts as 0 dB.
    target.boostLimitDb = std::max(0.0, request.boostLimitDb);
    if (request.target == EqFitRequest::Target::Tilt)
        target.tiltDbPerDecade = request.tiltDbPerDecade;
    if (request.target == EqFitRequest::Target::File) {
        if (request.targetFile.empty()) {
            preview.problem = "Choose a target curve file.";
            return preview;
        }
        const measurement::FileResult file = measurement::ReadFile(request.targetFile);
        if (!file.points) {
            preview.problem = file.message;
            return preview;
        }
        target.curve = measurement::OnGrid(*file.points);
    }
    // The request counts within this loudspeaker's measurements, not the whole list: if the list
    // belongs to slots 0, 1, 1 and slot 1 is current, measurement 1 is list entry 2.
    const eqfit::Curve measured = LevelsOf(measurements_.list[mine[static_cast<std::size_t>(request.measurement)]]);
    const measurement::Correction fit = measurement::FitToTarget(measured, target);
    preview.measured.assign(measured.begin(), measured.end());
    preview.target.assign(fit.target.begin(), fit.target.end());
    preview.predicted.assign(fit.predicted.begin(), fit.predicted.end());
    preview.rmsErrorDb = fit.rmsErrorDb;
    preview.largestErrorDb = fit.largestErrorDb;
    for (int k = 0; k < eqfit::kBands; ++k)
        preview.bands.push_back(BandLine(*current, fit.bands, k));
    if (bands != nullptr)
        *bands = fit.bands;
    return preview;
}

bool CConsole::FitEqToTarget()
{
    if (!HasMeasurement())
        return false;
    EqFitRequest request;
    const std::vector<std::size_t> mine = MeasurementsOf(system_.GetCurrent());
    for (const std::size_t k : mine)
        request.measurements.push_back(measurements_.list[k].name);
    // The first shown, else the first.
    const auto shown =
        std::find_if(mine.begin(), mine.end(), [&](std::size_t k) { return measurements_.list[k].shown; });
    // A position among this loudspeaker's measurements, as PredictFit expects, not an index into
    // the list.
    request.measurement = shown == mine.end() ? 0 : static_cast<int>(shown - mine.begin());
    const auto predict = [this](const EqFitRequest& r) { return PredictFit(r, nullptr); };
    if (!platform_.dialogs->FitEqToTarget(request, predict))
        return false;
    eqfit::BandSet bands;
    // Fitted once more, because the dialog's predictions keep no bands. The target file is read
    // again too, so this can still fail after the dialog was accepted.
    const EqFitPreview preview = PredictFit(request, &bands);
    if (!preview.problem.empty()) {
        platform_.dialogs->DetailedMessageBox("The bands could not be fitted.", preview.problem, kFitTitle,
                                              MessageButtons::Ok, MessageIcon::Exclamation);
        return false;
    }
    return eqimport::Apply(session_, bands, kFitTitle);
}
