/*
 * Keeps a project's scenes in a list where a name occurs once as long as changes go through Store
 * and Rename, and links scenes to the loudspeakers on the line. CaptureScene makes a scene that
 * Store can take; for a recall, MatchScene says which slot gets which settings, and
 * SceneRecallText words the result. Nothing here sends to the line or changes the system.
 */
#include "session/Scenes.h"

#include "model/ProjectSend.h"

#include <algorithm>

const Scene* CSceneBook::Find(const std::string& name) const
{
    const auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const Scene& s) { return s.name == name; });
    return it == scenes_.end() ? nullptr : &*it;
}

// Store and Rename both ask this first, so a name it refuses does not enter the book through them.
std::string CSceneBook::NameProblem(const std::string& name)
{
    if (name.empty() || name.find_first_not_of(' ') == std::string::npos)
        return "A scene needs a name.";
    if (name.size() > kLongestName)
        return "A scene's name has " + std::to_string(kLongestName) + " characters at most.";
    // The cast keeps bytes from 0x80 up, as in UTF-8 letters, from counting as negative and so as
    // control characters. A tab or line break is refused.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return "A scene's name is one line of text.";
    return {};
}

bool CSceneBook::Store(Scene scene)
{
    if (!NameProblem(scene.name).empty())
        return false;
    const auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const Scene& s) { return s.name == scene.name; });
    // Replacing comes before the limit is checked, so a full book of 16 still takes a new version
    // of a scene it has.
    if (it != scenes_.end()) {
        *it = std::move(scene);
        return true;
    }
    if (scenes_.size() >= kMostScenes)
        return false;
    scenes_.push_back(std::move(scene));
    return true;
}

bool CSceneBook::Rename(const std::string& from, const std::string& to)
{
    const auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const Scene& s) { return s.name == from; });
    // Renaming a scene to its own name is allowed; without the `to != from` test it would be found
    // as its own duplicate.
    if (it == scenes_.end() || !NameProblem(to).empty() || (to != from && Find(to) != nullptr))
        return false;
    it->name = to;
    return true;
}

bool CSceneBook::Delete(const std::string& name)
{
    const auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const Scene& s) { return s.name == name; });
    if (it == scenes_.end())
        return false;
    scenes_.erase(it);
    return true;
}

Scene CaptureScene(const CLoudspeakerSystem& system, const std::string& name)
{
    Scene scene;
    scene.name = name;
    for (const ProjectSendTarget& target : system.FoundLoudspeakers()) {
        // Without a known ID there would be nothing to find the loudspeaker by first at a recall,
        // so it is left out.
        if (!system.HasDeviceId(target.slot))
            continue;
        scene.loudspeakers.push_back({system.DeviceId(target.slot), target.name, system.Record(target.slot).settings});
    }
    return scene;
}

SceneMatch MatchScene(const Scene& scene, const CLoudspeakerSystem& system)
{
    // The scene's loudspeakers are found as a project's records are: by ID,
    // then by name where an ID changed.
    ProjectCompanion from;
    // One record for each loudspeaker of the scene, in the same order, so that `m.record` below
    // indexes scene.loudspeakers.
    for (const SceneLoudspeaker& l : scene.loudspeakers)
        from.records.push_back({l.id, l.name, 0, -1, {}});
    std::vector<ProjectSendTarget> found;
    for (const ProjectSendTarget& target : system.FoundLoudspeakers()) {
        if (system.HasDeviceId(target.slot))
            found.push_back(target);
    }
    SceneMatch match;
    for (const ProjectMatch& m : MatchProjectRecords(scene.loudspeakers.size(), &from, found)) {
        const SceneLoudspeaker& l = scene.loudspeakers[static_cast<std::size_t>(m.record)];
        if (m.slot < 0) {
            // A negative ID is raised to 0 before it is narrowed; -1 would otherwise turn into
            // 255.
            match.leftOver.push_back(
                ProjectSendTargetText({0, {static_cast<std::uint8_t>(std::max(l.id, 0)), 0}, l.name}));
            continue;
        }
        match.assigned.push_back({m.slot, l.settings});
    }
    // Puts the assignments in slot order, whatever order the scene stored its loudspeakers in.
    std::sort(match.assigned.begin(), match.assigned.end(),
              [](const SceneAssignment& a, const SceneAssignment& b) { return a.slot < b.slot; });
    return match;
}

// With IDs 1 and 2 changed and "ID 3 (Sub)" left over, the first line ends "sent to ID 1, ID 2."
// and a second reads "ID 3 (Sub): not on the line, left out." The text ends with a line break,
// ready to print.
std::string SceneRecallText(const std::string& name, const std::vector<int>& changedIds,
                            const std::vector<std::string>& leftOver)
{
    std::string text = "Recalled scene " + name + ": ";
    if (changedIds.empty()) {
        text += "the loudspeakers held it already, nothing was sent.";
    } else {
        text += "sent to ";
        for (std::size_t i = 0; i < changedIds.size(); ++i)
            text += (i == 0 ? "ID " : ", ID ") + std::to_string(changedIds[i]);
        text += ".";
    }
    for (const std::string& missing : leftOver)
        text += "\n" + missing + ": not on the line, left out.";
    return text + "\n";
}
