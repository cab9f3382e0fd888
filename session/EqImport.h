#pragma once

#include "model/LoudspeakerData.h"
#include "model/ParameterDescriptions.h"
#include "model/dsp/EqFit.h"

#include <vector>

class CSystemSession;

// Fitted bands into a loudspeaker as edits of its band parameters, so that
// the records, the line, LINK and undo treat them as the user's own edits.
namespace eqimport {

inline constexpr const char* kStepName = "Import EQ Filters";

struct BandEdit {
    ParameterId parameter;
    int band = 0;
    int value = 0;
};

// The record's six bands as the fit and the export read them.
eqfit::BandSet BandsOf(const LoudspeakerData& d);
// What changes: each band the fit uses takes its type, the values its type
// hears and ON; a band it leaves unused is only switched off, keeping its
// settings.
std::vector<BandEdit> Edits(const eqfit::BandSet& bands);
// The edits as one undo step on the current loudspeaker (with LINK, its
// group). False without a current loudspeaker or when one is refused.
bool Apply(CSystemSession& session, const eqfit::BandSet& bands, const char* stepName = kStepName);

} // namespace eqimport
