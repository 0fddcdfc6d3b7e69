// The Pathfinding menu and tool bar: thin calls into the world's first
// pathfinder (Pathfinder) or, while usePathfinder2 is on, its second
// (Pathfinder2). The floors file of a walk map is the contents file with
// every ".wpm" (".wps") replaced by ".flm" (".fls"); contents first, floors
// second, both at scale 1.
//
// Commands marked as waypoint commands act only while waypointEdit is on
// (Show or hide way points switches it and draws the waypoints); Select All, Unselect All and Delete
// Selected fall back to the floors while floorEdit is on instead. A file
// that cannot be read or written is named in the output window.

#include <cfloat>

#include "core/base/MessageSink.h"
#include "core/system/diagnostics/EngineLog.h"
#include "editor/frame/FrameCommandIds.h"
#include "editor/frame/FrameCommands.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/graph/RaySegment.h"
#include "render/graphics/DeviceView.h"
#include "render/graphics/GraphicsDevice.h"
#include "system/ORVSystem.h"
#include "world/World.h"

using namespace frame_cmd;

namespace {

// Looked up on every use and not kept, so a command sees the world that exists at that moment. The
// result is null while there is no engine or no world, and callers test it before they reach for a
// pathfinder.
World* CurrentWorld() { return GEngine ? GEngine->world : nullptr; }

// Null when the engine, its graphics device or the active view is absent; the two helpers below
// each handle that case.
DeviceView* ActiveView() {
  GraphicsDevice* graphics = GEngine ? GEngine->graphics : nullptr;
  return graphics ? graphics->GetActiveView() : nullptr;
}

// The active view's viewport for the second pathfinder's selections; a
// still one (which selects by rectangle only, never by pixel) without a
// view.
const Viewport& ActiveViewport() {
  // Static because the function returns a reference: the fallback has to outlive the call just as
  // a real view's viewport does.
  static const Viewport kNone{};
  DeviceView* view = ActiveView();
  return view ? view->viewport : kNone;
}

// Changes the one bit and keeps the view's other flags. With no active view nothing is stored,
// although the caller's own mode flag has already been flipped.
void SetViewBit(uint32_t bit, bool on) {
  if (DeviceView* view = ActiveView()) view->flags = on ? view->flags | bit : view->flags & ~bit;
}

// Every occurrence of `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the text just inserted, so a replacement that contained `from` would
  // not be matched again: "a.wpm.wpm" becomes "a.flm.flm" in two passes. `from` must not be empty,
  // since an empty string matches at every position and the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// True means that the id is one of the four toggles below and that only `checked` was written;
// false leaves `state` as the caller passed it.
bool CMainFrameCommands::WalkMapState(int id, CommandState& state) const {
  const World* world = CurrentWorld();
  switch (id) {
    case kShowWaypoints:
      state.checked = waypointEdit;
      return true;
    case kUsePathfinder2: state.checked = usePathfinder2; return true;
    case kShowFloors: state.checked = floorEdit; return true;
    case kDrawDisabledSets:
      // This flag lives in the second pathfinder and not in the frame. The check mark also needs
      // usePathfinder2, because the command that flips the flag does nothing while the first
      // pathfinder is in use.
      state.checked = usePathfinder2 && world && world->pathfinder2 &&
                      world->pathfinder2->GetShowDisabled();
      return true;
    default:
      return false;
  }
}

// Works through the same Selection calls as Select All and Unselect All: a null rectangle with
// radius 0 addresses all waypoints, a one-pixel rectangle with kPickRadius picks under the mouse.
// Without the pathfinder in use it returns -1 before anything is unselected.
int CMainFrameCommands::PickWaypointAt(int x, int y, bool add) {
  if (!waypointEdit) return -1;
  World* world = CurrentWorld();
  Pathfinder* first = world ? world->pathfinder : nullptr;
  Pathfinder2* second = world ? world->pathfinder2 : nullptr;
  // Both corners are the clicked pixel, so a click at (120, 80) gives the rectangle 120, 80, 120,
  // 80.
  const PixelRect pixel{x, y, x, y};
  if (usePathfinder2) {
    if (!second) return -1;
    const Viewport& viewport = ActiveViewport();
    // Unselecting has to come before picking; the other way round it would drop the waypoint just
    // picked.
    if (!add) second->Selection(viewport, 0.0f, nullptr, false);
    return second->Selection(viewport, kPickRadius, &pixel, true);
  }
  if (!first) return -1;
  // The same two steps for the first pathfinder, which takes no viewport and wants 1 or 0 where
  // the second takes true or false.
  if (!add) first->Selection(0.0f, nullptr, 0);
  return first->Selection(kPickRadius, &pixel, 1);
}

// Three switches are tried in turn: modes and files, then selection and editing, then the second
// pathfinder's sets. A handled id returns from its switch, any other falls on to the next. True
// says that the id belongs here, not that something was done: a cancelled prompt, a missing
// pathfinder and a reported failure all answer true. Only the last list answers false.
bool CMainFrameCommands::ExecuteWalkMap(int id) {
  World* world = CurrentWorld();
  Pathfinder* first = world ? world->pathfinder : nullptr;
  Pathfinder2* second = world ? world->pathfinder2 : nullptr;
  const bool two = usePathfinder2;
  // The commands of the pathfinder not in use, and every command without
  // its pathfinder, do nothing.
  const bool haveFirst = first != nullptr;
  const bool haveSecond = second != nullptr;

  switch (id) {
    case kShowWaypoints:
      // The flag flips first because the script message and the view bit both carry the new value:
      // switching on sends 1 and sets the bit, switching off sends 0 and clears it.
      waypointEdit = !waypointEdit;
      Run(std::string("Editor:OnMsg('OnEnableWaypointsEdit',") + (waypointEdit ? "1" : "0") + ")");
      SetViewBit(kViewPathOption1, waypointEdit);
      return true;
    case kUsePathfinder2:
      usePathfinder2 = !usePathfinder2;
      SetViewBit(kViewSecondWalkMap, usePathfinder2);
      // The world keeps its own copy of the choice, which has to change together with the frame's
      // flag. Without a world only the flag and the view bit change.
      if (world) world->pathfinder2InUse = usePathfinder2;
      return true;
    case kShowFloors:
      floorEdit = !floorEdit;
      Run(std::string("Editor:OnMsg('OnEnableFloorsEdit',") + (floorEdit ? "1" : "0") + ")");
      SetViewBit(kViewPathOption2, floorEdit);
      return true;

    case kLoadMap:
    case kLoadMapWithoutPortals: {
      const bool withoutPortals = id == kLoadMapWithoutPortals;
      const std::string path = windows_.AskWalkMapFile(false, two);
      if (path.empty()) return true;
      // Stays false when the pathfinder in use does not exist, so that case is reported as a
      // failure too. The floors are read only after the contents loaded: "cave.wpm" first, then
      // "cave.flm". A failure of either one gives the same message.
      bool ok = false;
      if (two && haveSecond)
        ok = second->LoadContents(path.c_str(), 1.0f, withoutPortals) &&
             second->LoadFloors(ReplaceAll(path, ".wps", ".fls").c_str(), 1.0f);
      else if (!two && haveFirst)
        ok = first->LoadContents(path.c_str(), 1.0f, withoutPortals) &&
             first->LoadFloors(ReplaceAll(path, ".wpm", ".flm").c_str(), 1.0f);
      if (!ok) Failed("the walk map " + path + " could not be loaded whole");
      return true;
    }
    case kMergeMap: {
      // Only the second pathfinder can merge, so with the first in use the command ends before a
      // file dialog opens.
      if (!two) return true;
      const std::string path = windows_.AskWalkMapFile(false, true);
      if (path.empty()) return true;
      // Merges the contents file alone; unlike loading, no floors file is read.
      if (!haveSecond || !second->MergeContents(path.c_str(), 1.0f))
        Failed("the walk map " + path + " could not be merged");
      return true;
    }
    case kSaveMap: {
      // Only the second pathfinder's SaveContents takes this choice, so the question is asked for
      // it alone. It comes before the file dialog, and any answer but yes saves a map that is not
      // final.
      bool final = false;
      if (two)
        final = ShowMessageBox("Save as Final Build (generate set/portal structures)?", "VexEditor",
                               kMsgYesNo) == kAnswerYes;
      const std::string path = windows_.AskWalkMapFile(true, two);
      if (path.empty()) return true;
      // As in loading, a missing pathfinder counts as a failure, and the floors are not written
      // when the contents could not be.
      bool ok = false;
      if (two && haveSecond)
        ok = second->SaveContents(path.c_str(), 1.0f, final) &&
             second->SaveFloors(ReplaceAll(path, ".wps", ".fls").c_str(), 1.0f);
      else if (!two && haveFirst)
        ok = first->SaveContents(path.c_str(), 1.0f) &&
             first->SaveFloors(ReplaceAll(path, ".wpm", ".flm").c_str(), 1.0f);
      if (!ok) Failed("the walk map " + path + " could not be saved whole");
      return true;
    }
    case kImportOldWaypoints:
      // Does not look at which pathfinder is in use; the second one only has to exist.
      if (haveSecond) second->ImportFromOldPathfinder();
      return true;
    default:
      break;
  }

  // The selection and editing commands.
  const Viewport& viewport = ActiveViewport();
  switch (id) {
    case kSelectAll:
    case kUnselectAll: {
      const bool select = id == kSelectAll;
      // When both edit modes are on the waypoints win and the floors stay as they are. With both
      // off nothing is selected, yet the command still counts as handled.
      if (waypointEdit) {
        if (two && haveSecond) second->Selection(viewport, 0.0f, nullptr, select);
        if (!two && haveFirst) first->Selection(0.0f, nullptr, select ? 1 : 0);
      } else if (floorEdit) {
        if (two && haveSecond) second->FloorSelection(viewport, nullptr, select);
        if (!two && haveFirst) first->FloorSelection(nullptr, select ? 1 : 0);
      }
      return true;
    }
    case kDeleteSelected:
      if (waypointEdit) {
        if (two && haveSecond) second->Selected_Remove();
        if (!two && haveFirst) first->RemoveSelected();
      } else if (floorEdit) {
        if (two && haveSecond) second->SelectedFloors_Remove();
        if (!two && haveFirst) first->RemoveSelectedFloors();
      }
      return true;
    case kSelectOutsideZone:
      // The second pathfinder has no zones: the prompt shows, then nothing.
      if (windows_.AskValue(outsideZone) && !two && haveFirst)
        first->SelectWaypointsOutsideOfCurrentZone(outsideZone.value);
      return true;
    case kSelectNotConnected:
      // This command and Invert Selection below do not test waypointEdit, so they also work while
      // waypoint editing is off.
      if (two && haveSecond) second->Select_NotConnectedToAnything();
      if (!two && haveFirst) first->SelectWaypointsNotConnectedToAnythingInCurrentRoom();
      return true;
    case kInvertSelection:
      if (two && haveSecond) second->Select_Invert();
      if (!two && haveFirst) first->InvertSelection();
      return true;
    case kConnectSelected:
    case kDisconnectSelected:
      if (!waypointEdit) return true;
      if (two && haveSecond) {
        // The second pathfinder has one call for both commands, taking a distance range and two
        // switches. Connecting passes -0.1 to FLT_MAX, which holds every finite distance, 0
        // included. Disconnecting passes 1 to 0, a range that no distance can lie in.
        if (id == kConnectSelected)
          second->Selected_ConnectDisconnect(-0.1f, FLT_MAX, 1, 0);
        else
          second->Selected_ConnectDisconnect(1.0f, 0.0f, 0, 1);
      }
      if (!two && haveFirst) {
        if (id == kConnectSelected)
          first->ConnectSelected();
        else
          first->DisconnectSelected();
      }
      return true;
    case kConnectInDistance:
      // The mode is tested first, so no prompt appears while waypoint editing is off. On OK the
      // distances stay in connectChoice and are offered again next time.
      if (!waypointEdit || !windows_.AskConnect(connectChoice)) return true;
      if (two && haveSecond)
        second->Selected_ConnectDisconnect(connectChoice.minDistance, connectChoice.maxDistance,
                                           connectChoice.connect, connectChoice.disconnect);
      if (!two && haveFirst)
        first->ConnectDisconnectSelected(connectChoice.minDistance, connectChoice.maxDistance,
                                         connectChoice.connect, connectChoice.disconnect);
      return true;
    case kCopySelected:
      if (!waypointEdit) return true;
      if (two && haveSecond) second->Selected_Copy(Vector(0.5f, 0.0f, 0.0f));
      if (!two && haveFirst) first->CopySelected();
      return true;
    case kMoveSelectedToZone:
      if (waypointEdit && haveFirst) first->MoveSelectedToZoneTheyreIn();
      return true;
    case kSetForAllMonsters:
      if (!two && haveFirst) first->SetSelectedAsForAllMonsters();
      return true;
    case kSetForSmallMonsters:
      if (!two && haveFirst) first->SetSelectedAsForSmallMonstersOnly();
      return true;
    case kSelectOnFloors:
    case kUnselectOnFloors: {
      if (!waypointEdit) return true;
      const bool select = id == kSelectOnFloors;
      if (two && haveSecond) second->Select_OnSelectedFloors(select);
      if (!two && haveFirst) first->SelectUnselectWaypointsOnSelectedFloors(select ? 1 : 0);
      return true;
    }
    case kSelectFloorsByArea:
      // Needs floor editing and not waypoint editing; as above, the mode is tested before the
      // prompt is shown.
      if (!floorEdit || !windows_.AskFloors(floorChoice)) return true;
      if (two && haveSecond)
        second->Select_FloorsOfAreaLowerHigherThan(floorChoice.select, floorChoice.lower,
                                                   floorChoice.area);
      if (!two && haveFirst)
        first->SelectUnselectFloorsOfAreaLowerHigherThan(floorChoice.select, floorChoice.lower,
                                                          floorChoice.area);
      return true;
    case kRemoveCollidingConnections:
      if (!waypointEdit) return true;
      // Only the second pathfinder's call takes a threshold, so only it prompts, and Cancel
      // removes nothing. The first one starts at once.
      if (two) {
        if (windows_.AskValue(displacement) && haveSecond)
          second->Selected_RemoveConnectionsCollidingWithGeometry(displacement.value);
      } else if (haveFirst) {
        first->RemoveConnectionsCollidingWithGeometryInSelected();
      }
      return true;
    case kPrepareFloors: {
      // Starts true, unlike in loading and saving: without a pathfinder there is nothing to
      // prepare and no failure is reported.
      bool ok = true;
      if (two && haveSecond) ok = second->PrepareFloors();
      if (!two && haveFirst) ok = first->PrepareFloors();
      if (!ok) Failed("the floors could not be prepared from every level mesh");
      return true;
    }
    case kPreparePortalNodes:
      // Here it is the first pathfinder that needs a number; the second builds its structures
      // without a prompt.
      if (two) {
        if (haveSecond) second->GenerateAutomaticStructures();
      } else if (windows_.AskValue(portalNodes) && haveFirst) {
        first->PreparePortalNodes(portalNodes.value);
      }
      return true;
    case kGenerateWaypoints:
      // The prompt comes before the test for a pathfinder, so it shows even when there is none to
      // use the value.
      if (!windows_.AskValue(gridStep)) return true;
      if (two && haveSecond) second->SelectedFloors_AddGrid(gridStep.value);
      if (!two && haveFirst) first->AddGridOnSelectedFloors(gridStep.value);
      return true;
    case kLevelWithFloors:
      if (windows_.AskValue(levelFloors) && haveFirst)
        first->LevelWaypointsWithFloors(levelFloors.value);
      return true;
    case kScaleContents:
      if (!windows_.AskValue(scaleContents)) return true;
      if (two && haveSecond) second->ScaleContents(scaleContents.value);
      if (!two && haveFirst) first->ScaleContents(scaleContents.value);
      return true;
    case kCleanStructures:
      if (haveFirst) first->CleanStructures();
      return true;
    default:
      break;
  }

  // The second pathfinder's sets and automatic structures: nothing while
  // the first is in use.
  switch (id) {
    // This list decides which ids are known, so that an unknown id answers false whichever
    // pathfinder is in use. A new set command has to be added here and to the switch at the end:
    // missing here it answers false, missing there it is accepted and does nothing.
    case kGenerateAutomatic: case kSetFromSelected: case kNewSetFromSelected: case kExpandSet:
    case kContractSet: case kValidateSets: case kMergeSets: case kMoveToCurrentSet:
    case kSelectAllInSet: case kUnselectAllInSet: case kViewMore: case kViewLess:
    case kUndoDisplacement: case kDrawDisabledSets: case kEnableAllSets: case kDisableAllSets:
    case kMergeClose: case kRandomizeSets:
      break;
    default:
      return false;
  }
  if (!two) return true;
  // Handled ahead of the null test below, so its prompt also shows when the second pathfinder does
  // not exist.
  if (id == kMergeClose) {
    if (windows_.AskValue(mergeBelow) && haveSecond)
      second->MergeWaypointsBelowDistance(mergeBelow.value);
    return true;
  }
  // From here on `second` is not null, and the calls below rely on that.
  if (!haveSecond) return true;
  switch (id) {
    case kGenerateAutomatic:
      GEngineLog.Print("Recalculating automatic structures...");
      // Clearing comes before generating; in the opposite order it would throw away what was just
      // built.
      second->ClearAutomaticStructures();
      second->GenerateAutomaticStructures();
      GEngineLog.Print("done.");
      break;
    case kSetFromSelected: second->GetCurrentSetFromSelected(); break;
    case kNewSetFromSelected: second->MakeNewSetFromSelected(); break;
    case kExpandSet: second->ExpandCurrentSet(); break;
    case kContractSet: second->ContractCurrentSet(); break;
    case kValidateSets: second->ValidateSets(); break;
    case kMergeSets: second->MergeSetsFromSelected(); break;
    case kMoveToCurrentSet: second->Selected_MoveToCurrentSet(); break;
    case kSelectAllInSet: second->Select_AllInSet(true, second->GetCurrentSet()); break;
    case kUnselectAllInSet: second->Select_AllInSet(false, second->GetCurrentSet()); break;
    case kViewMore: second->ChangeViewLimits(true); break;
    case kViewLess: second->ChangeViewLimits(false); break;
    case kUndoDisplacement: second->ApplyUndo(); break;
    // Flips the value kept in the pathfinder, the same one WalkMapState reads back for the check
    // mark.
    case kDrawDisabledSets: second->SetShowDisabled(!second->GetShowDisabled()); break;
    case kEnableAllSets: second->EnableSets(true); break;
    case kDisableAllSets: second->EnableSets(false); break;
    case kRandomizeSets: second->RandomizeSets(); break;
    default: break;
  }
  return true;
}
