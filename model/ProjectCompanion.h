#pragma once

#include "model/FileStore.h"
#include "model/LoudspeakerSettings.h"

#include <span>
#include <string>
#include <system_error>
#include <vector>

// What a project record was saved from: the loudspeaker's device ID (-1
// when it had none), name, group, model code and release. The project file
// holds settings only, so this lives in a readable file beside it.
struct CompanionRecord {
    int id = -1;
    std::string name;
    int group = 0;
    int model = -1; // -1: not known
    std::string release;
    friend bool operator==(const CompanionRecord&, const CompanionRecord&) = default;
};

// A measured response shown on the graph of record `record`'s page, kept
// at the graph's frequencies so that the project does not need the file.
struct CompanionMeasurement {
    int record = 0;
    std::string name;
    bool shown = true;
    std::vector<double> hz;
    std::vector<double> db;
    friend bool operator==(const CompanionMeasurement&, const CompanionMeasurement&) = default;
};

struct CompanionMeasurements {
    // Where the overlays are drawn at 0 dB.
    double normaliseHz = 1000.0;
    std::vector<CompanionMeasurement> list;
    friend bool operator==(const CompanionMeasurements&, const CompanionMeasurements&) = default;
};

// One loudspeaker's settings in a scene, with the ID and name it had, by
// which a recall finds it again.
struct SceneLoudspeaker {
    int id = -1;
    std::string name;
    LoudspeakerSettings settings{};
    friend bool operator==(const SceneLoudspeaker&, const SceneLoudspeaker&) = default;
};

// A state of the venue (show, speech, night): the settings of every
// loudspeaker, not their names or groups.
struct Scene {
    std::string name;
    std::vector<SceneLoudspeaker> loudspeakers;
    friend bool operator==(const Scene&, const Scene&) = default;
};

struct ProjectCompanion {
    std::vector<CompanionRecord> records; // record i of the project
    CompanionMeasurements measurements;
    std::vector<Scene> scenes{};
    friend bool operator==(const ProjectCompanion&, const ProjectCompanion&) = default;
};

// Missing: no companion, the records go by row as they always did.
// Damaged or Newer: it is not taken, `problem` says why and names the file.
enum class CompanionState { Missing, Read, Damaged, Newer };

struct CompanionContents {
    CompanionState state = CompanionState::Missing;
    ProjectCompanion companion;
    std::string problem;
    friend bool operator==(const CompanionContents&, const CompanionContents&) = default;
};

// The version this program writes; a file of a higher one is not guessed at.
constexpr int kCompanionVersion = 1;

// "show.ksy" -> "show.ksy.json".
std::string CompanionPath(const std::string& projectPath);

std::string BuildCompanion(const ProjectCompanion& companion);
// `fileName` names the file in `problem`.
CompanionContents ParseCompanion(const std::string& text, const std::string& fileName);

// Replaces the companion file beside `projectPath` as ReplaceFile does.
bool SaveCompanionFile(const std::string& projectPath, const ProjectCompanion& companion, std::error_code& error,
                       const ChunkWriter& writer = {});
// Missing when there is no file beside the project.
CompanionContents LoadCompanionFile(const std::string& projectPath);
