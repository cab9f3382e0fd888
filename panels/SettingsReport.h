#pragma once

#include "panels/Loudspeaker.h"
#include "platform/Report.h"

#include <string>

// What the report says of one member loudspeaker: its identity and line
// state, every setting in the words and units of the status lines, and the
// equaliser's response as the edit page draws it. Draws nothing.
struct ReportMember {
    int slot = 0;
    int deviceId = 0;
    const LoudspeakerData* data = nullptr;
    std::string online;  // "online", "offline" ... as the status page says
    std::string release; // "1.02" as the information page says
};

ReportLoudspeaker DescribeLoudspeaker(const ReportMember& member);

// The edit page's control value that shows a record's field (the value the
// status lines read), by control ID.
float ControlValueOfRecord(const LoudspeakerData& data, int id);
