#pragma once

#include "model/LoudspeakerSystem.h"
#include "model/ProjectCompanion.h"
#include "model/ProjectSend.h"

#include <nlohmann/json.hpp>
#include <span>
#include <vector>

// The table before a send in the words of trx-ctl --json and the session
// protocol: each record, the loudspeaker it goes to and what changes there,
// and the loudspeakers without a record. trx-ctl on its own line and the
// editor answering it build it here alike.
nlohmann::ordered_json ProjectTableJson(const CProjectSend& send, const CLoudspeakerSystem& system,
                                        std::span<const LoudspeakerSettings> records, const ProjectCompanion* companion,
                                        const std::vector<int>& overridden);
