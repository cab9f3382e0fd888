#pragma once

#include "panels/Loudspeaker.h"
#include "platform/Report.h"

#include <string>
#include <vector>

// What the report says of one member loudspeaker: what it is and whether it
// answers, every setting in plain engineering words and units, and the
// equaliser's response as the edit page draws it. Draws nothing.
struct ReportMember {
    int slot = 0;
    int deviceId = 0;
    const LoudspeakerData* data = nullptr;
    bool answering = false;
    std::string release; // "1.02" as the information page says
    bool hearingB = false;
};

ReportLoudspeaker DescribeLoudspeaker(const ReportMember& member);

// The summary table: one row per member, the columns of SummaryHeader.
std::vector<std::string> SummaryHeader();
std::vector<std::string> SummaryRow(const ReportMember& member);

// The delay in milliseconds and metres ("2.50 ms (0.87 m)"), and in
// milliseconds alone.
std::string DelayText(int samples);
std::string DelayMsText(int samples);

// The edit page's control value that shows a record's field (the value the
// status lines read), by control ID.
float ControlValueOfRecord(const LoudspeakerData& data, int id);
