/*
 * Turns the scene commands into actions on the session's scene list. Recall, rename and delete
 * each have a range of command numbers, and a command's place in its range is the scene's place in
 * the list, so the texts, the visibility and the actions all follow the list's current order.
 * OnSceneCommand asks IsSceneCommandEnabled before it acts, which keeps a command and its enabled
 * state from disagreeing. Storing, renaming and deleting mark the project changed only after they
 * went through.
 */
#include "app/Console.h"

// Scenes: the settings of the whole system kept under a name in the
// project's companion file, recalled as one undo step that sends only what
// differs. The scenes travel with the project: storing, renaming or deleting
// one changes the project.

namespace {

constexpr const char* kStoreCaption = "Store Scene";
constexpr const char* kRenameCaption = "Rename Scene";
constexpr const char* kDeleteCaption = "Delete Scene";
constexpr const char* kRecallCaption = "Recall Scene";

// The scene a command of `first`..`last` stands for.
std::optional<std::size_t> SceneIndex(int command, int first, int last)
{
    // Both ends belong to the range: with 100 to 109, command 103 gives index 3 and 110 gives
    // nothing. The check also keeps the subtraction below from going negative before the cast to
    // an unsigned type.
    if (command < first || command > last)
        return std::nullopt;
    return static_cast<std::size_t>(command - first);
}

} // namespace

// Returns whether the command is a scene command at all, not whether it did anything: a disabled
// or cancelled one still counts as handled, and false leaves the command to the caller.
bool CConsole::OnSceneCommand(int command)
{
    const auto enabled = IsSceneCommandEnabled(command);
    if (!enabled)
        return false;
    if (!*enabled)
        return true;
    // Each of these conditions tests whether an index came back, not its value, so the first
    // scene, index 0, is acted on like the others.
    if (command == kCmdSceneStore)
        StoreScene();
    else if (const auto recall = SceneIndex(command, kCmdSceneRecallFirst, kCmdSceneRecallLast))
        RecallScene(*recall);
    else if (const auto rename = SceneIndex(command, kCmdSceneRenameFirst, kCmdSceneRenameLast))
        RenameScene(*rename);
    else if (const auto remove = SceneIndex(command, kCmdSceneDeleteFirst, kCmdSceneDeleteLast))
        DeleteScene(*remove);
    return true;
}

// Three answers: no value for a command that is none of the scenes', otherwise enabled or not.
// Callers must test for the value first, as OnSceneCommand does.
std::optional<bool> CConsole::IsSceneCommandEnabled(int command) const
{
    const std::size_t scenes = session_.Scenes().List().size();
    const bool free = ControlsTakeClicks() && !session_.IsSendingProject();
    if (command == kCmdSceneStore)
        return free && LoudspeakersKnown();
    // Recall sends to the loudspeakers, so it also needs them known and the line present. Renaming
    // and deleting touch only the stored list and work without either.
    if (const auto recall = SceneIndex(command, kCmdSceneRecallFirst, kCmdSceneRecallLast))
        return free && LoudspeakersKnown() && !line_.IsLineLost() && *recall < scenes;
    for (const auto& [first, last] :
         {std::pair{kCmdSceneRenameFirst, kCmdSceneRenameLast}, std::pair{kCmdSceneDeleteFirst, kCmdSceneDeleteLast}}) {
        if (const auto index = SceneIndex(command, first, last))
            return free && *index < scenes;
    }
    return std::nullopt;
}

// Shows as many entries in each range as there are scenes: with 3 stored, indexes 0 to 2 show and
// the rest are hidden. The store command gets no value here, as its entry does not depend on the
// list.
std::optional<bool> CConsole::IsSceneCommandShown(int command) const
{
    const std::size_t scenes = session_.Scenes().List().size();
    for (const auto& [first, last] :
         {std::pair{kCmdSceneRecallFirst, kCmdSceneRecallLast}, std::pair{kCmdSceneRenameFirst, kCmdSceneRenameLast},
          std::pair{kCmdSceneDeleteFirst, kCmdSceneDeleteLast}}) {
        if (const auto index = SceneIndex(command, first, last))
            return *index < scenes;
    }
    return std::nullopt;
}

// An empty text means the command stands for no stored scene, which includes the store command.
std::string CConsole::SceneCommandText(int command) const
{
    const std::vector<Scene>& scenes = session_.Scenes().List();
    const auto name = [&](int first, int last) -> std::string {
        const auto index = SceneIndex(command, first, last);
        return index && *index < scenes.size() ? scenes[*index].name : std::string();
    };
    if (std::string recall = name(kCmdSceneRecallFirst, kCmdSceneRecallLast); !recall.empty())
        return recall;
    // The dots announce that a question follows; a recall acts at once and has none.
    if (std::string rename = name(kCmdSceneRenameFirst, kCmdSceneRenameLast); !rename.empty())
        return rename + "...";
    if (std::string remove = name(kCmdSceneDeleteFirst, kCmdSceneDeleteLast); !remove.empty())
        return remove + "...";
    return {};
}

void CConsole::StoreScene()
{
    const std::optional<std::string> name =
        platform_.dialogs->AskText(kStoreCaption, "The scene's name (the settings of every loudspeaker):", "");
    // No value means the dialog was cancelled, which ends quietly; an empty name typed in goes on
    // to NameProblem instead.
    if (!name)
        return;
    if (const std::string problem = CSceneBook::NameProblem(*name); !problem.empty()) {
        platform_.dialogs->MessageBox(problem, kStoreCaption, MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    // The question comes up only for a name already taken, and any answer but Yes leaves the
    // stored scene as it was.
    if (session_.Scenes().Find(*name) != nullptr &&
        platform_.dialogs->MessageBox("A scene named \"" + *name + "\" is stored already. Replace it?", kStoreCaption,
                                      MessageButtons::YesNo, MessageIcon::Question) != MessageResult::Yes)
        return;
    if (!session_.StoreScene(*name)) {
        platform_.dialogs->MessageBox("A Project keeps " + std::to_string(CSceneBook::kMostScenes) +
                                          " scenes at most: delete one first.",
                                      kStoreCaption, MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    MarkProjectChanged();
    SetStatusLines("SCENE STORED", *name);
}

void CConsole::RecallScene(std::size_t index)
{
    const std::vector<Scene>& scenes = session_.Scenes().List();
    if (index >= scenes.size())
        return;
    // A copy rather than a reference into the list, so the scene and its name hold through the
    // recall and the message box whatever happens to the list meanwhile.
    const Scene scene = scenes[index];
    const auto recall = session_.RecallScene(scene);
    if (!recall)
        return;
    // The recall has been made by now; the message only names what it could not reach.
    if (!recall->leftOver.empty()) {
        std::string text = "Recalled \"" + scene.name + "\". Not on the line, so left out:";
        for (const std::string& missing : recall->leftOver)
            text += "\n" + missing;
        platform_.dialogs->MessageBox(text, kRecallCaption, MessageButtons::Ok, MessageIcon::Information);
    }
}

void CConsole::RenameScene(std::size_t index)
{
    const std::vector<Scene>& scenes = session_.Scenes().List();
    if (index >= scenes.size())
        return;
    // Copied because Rename changes the entry this name comes from. It also prefills the dialog,
    // so confirming it untouched counts as no change and leaves the project unmarked.
    const std::string from = scenes[index].name;
    const std::optional<std::string> to =
        platform_.dialogs->AskText(kRenameCaption, "The new name of the scene \"" + from + "\":", from);
    if (!to || *to == from)
        return;
    std::string problem = CSceneBook::NameProblem(*to);
    // Looked up only when the name is valid in itself, so the user reads one problem at a time.
    if (problem.empty() && session_.Scenes().Find(*to) != nullptr)
        problem = "A scene named \"" + *to + "\" is stored already.";
    if (!problem.empty() || !session_.Scenes().Rename(from, *to)) {
        platform_.dialogs->MessageBox(problem, kRenameCaption, MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    MarkProjectChanged();
}

void CConsole::DeleteScene(std::size_t index)
{
    const std::vector<Scene>& scenes = session_.Scenes().List();
    if (index >= scenes.size())
        return;
    // The name identifies the scene from here on, not the index, so the scene deleted is the one
    // named in the question.
    const std::string name = scenes[index].name;
    if (platform_.dialogs->MessageBox("Delete the scene \"" + name + "\"?", kDeleteCaption, MessageButtons::YesNo,
                                      MessageIcon::Question) != MessageResult::Yes)
        return;
    session_.Scenes().Delete(name);
    MarkProjectChanged();
}

// RecallScene writes no status lines itself; the notice of a recall is shown here, from the name
// handed in.
void CConsole::OnSceneRecalled(const std::string& name)
{
    SetStatusLines("SCENE RECALLED", name);
}
