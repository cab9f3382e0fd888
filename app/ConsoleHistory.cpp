#include "app/Console.h"
#include "panels/ParameterControls.h"

#include <algorithm>

// Undo, redo and A/B compare of live edits. A step is recorded from the
// first edit of a gesture to its release; undoing it brings back the
// records it changed and tells each loudspeaker, addressed to it alone,
// what that changes on it.

namespace {

using E = CEditPanel;

} // namespace

std::string CConsole::StepName(int id)
{
    // The edit page's parameters are named by their descriptions.
    if (const auto shown = ParameterOfControl(id))
        return shown->description->StepName(shown->band);
    struct Name {
        int id;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {E::kIdName, "Name"}, {E::kIdMonitor, "Preset"}, {E::kIdSide, "Preset"},
        {kIdReset, "Reset"},  {kIdPaste, "Paste"},       {kIdImport, "Import"},
    };
    for (const Name& name : kNames) {
        if (name.id == id)
            return name.name;
    }
    return "Edit";
}

bool CConsole::IsUndoableEdit(int id)
{
    // Mute and solo are no edits of the settings; FILTERS CLEAR is a command.
    return id >= 0 && id < E::kIdCount && id != E::kIdMute && id != E::kIdSolo && id != E::kIdFiltersClear;
}

void CConsole::BeginEditStep(int id)
{
    session_.BeginGesture(StepName(id));
}

void CConsole::TakeBaseline()
{
    session_.TakeBaseline();
}

void CConsole::EndEditStep()
{
    session_.EndGesture();
}

void CConsole::ClearHistory()
{
    session_.ClearHistory();
}

void CConsole::ResetCompareSets()
{
    session_.ResetCompareSets();
    editPanel_.ShowCompareSet(false);
}

// ---------------------------------------------------------------- undo and redo

void CConsole::Undo()
{
    StepTaken(session_.Undo());
}

void CConsole::Redo()
{
    StepTaken(session_.Redo());
}

void CConsole::StepTaken(const EditStep* step)
{
    if (step == nullptr)
        return;
    MarkProjectChanged();
    // The status lines say what the step brought back on the page: the
    // first described parameter of the current loudspeaker it changed.
    const int current = system_.GetCurrent();
    for (const EditChange& change : step->changes) {
        if (change.slot != current)
            continue;
        for (const ParameterControl& c : ParameterControls()) {
            const ParameterDescription& p = Describe(c.parameter);
            for (int k = 0; k < p.bands; ++k) {
                const auto band = static_cast<std::size_t>(k);
                if (p.read(change.before, band) != p.read(change.after, band)) {
                    ShowStatus(ControlOfParameter(c.parameter, k));
                    return;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- A/B compare

void CConsole::CompareAB()
{
    if (system_.GetCurrent() < 0)
        return;
    session_.CompareAB();
    SetStatusLines("COMPARE:", session_.CompareSets().HearingB(system_.GetCurrent()) ? "B heard" : "A heard");
}

void CConsole::CopyCompareSet(bool aToB)
{
    if (system_.GetCurrent() < 0)
        return;
    session_.CopyCompareSet(aToB);
    SetStatusLines("COMPARE:", aToB ? "A copied to B" : "B copied to A");
}
