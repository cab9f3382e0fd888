#pragma once

#include "model/LoudspeakerSystem.h"
#include "model/ProjectCompanion.h"

#include <string>
#include <vector>

// The scenes of a project: stored, renamed, deleted and found by name, and
// which loudspeaker of the system each setting of a scene goes to. The
// editor's Scenes menu and trx-ctl's scene command share it.
class CSceneBook {
public:
    static constexpr std::size_t kMostScenes = 16;
    static constexpr std::size_t kLongestName = 40;

    const std::vector<Scene>& List() const { return scenes_; }
    void Replace(std::vector<Scene> scenes) { scenes_ = std::move(scenes); }
    const Scene* Find(const std::string& name) const;

    // Why `name` cannot name a scene, empty when it can.
    static std::string NameProblem(const std::string& name);
    // A scene of that name is replaced; false when the name is refused or
    // the book is full.
    bool Store(Scene scene);
    // False when `from` is not there, `to` is refused or names another one.
    bool Rename(const std::string& from, const std::string& to);
    bool Delete(const std::string& name);

private:
    std::vector<Scene> scenes_;
};

// The system's settings as they stand: every loudspeaker found, with the
// ID and name it answers to.
Scene CaptureScene(const CLoudspeakerSystem& system, const std::string& name);

// What a recall gives the slot of each loudspeaker found: the settings of
// the scene's loudspeaker of its ID, else of its name; none for the rest.
struct SceneAssignment {
    int slot = 0;
    LoudspeakerSettings settings{};
};
struct SceneMatch {
    std::vector<SceneAssignment> assigned;
    std::vector<std::string> leftOver; // the scene's loudspeakers not on the line, as "ID 2 (Sub)"
};
SceneMatch MatchScene(const Scene& scene, const CLoudspeakerSystem& system);

// What a recall did, for trx-ctl: "Recalled scene Show: sent to ID 1, ID 2."
std::string SceneRecallText(const std::string& name, const std::vector<int>& changedIds,
                            const std::vector<std::string>& leftOver);
