// Timelines, the timeline table and its TMLN reader, and performing one moment.
#include "world/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/chunk_entries.h"
#include "data/game_file.h"
#include "platform/little_endian.h"
#include "script/script.h"
#include "script/slots.h"
#include "script/state_setters.h"
#include "script/value.h"
#include "world/event_perform.h"
#include "world/world_file.h"
#include "world/world_state.h"

namespace {

// This table and the names run in parallel: a timeline and its name share an index, so every
// insertion or removal must be made in both. A null pointer marks an empty slot.
std::vector<CTimeLine*>& Lines() { return g_World.objects.timeLines; }
std::vector<std::string>& Names() { return g_World.objects.timeLineNames; }

// A TMLN entry: name and moment count, then per moment its time and event record offset.
constexpr uint32_t kEntryHeaderBytes = 8;
constexpr uint32_t kMomentBytes = 8;

}  // namespace

// ---- CTimeLine --------------------------------------------------------------------------------------

CTimeLine::~CTimeLine() { Clear(); }

// The timeline owns its events, and script moments hold a null one, which delete accepts. Times
// and actions are parallel and must be emptied together.
void CTimeLine::Clear() {
    for (TimeLineAction& action : actions) delete action.event;
    actions.clear();
    times.clear();
}

bool CTimeLine::LoadFromChunk(uint32_t entryOffset) {
    Clear();
    uint32_t count = 0;
    // The offset is widened to 64 bits before the addition, so one near the top of the 32-bit
    // range cannot wrap round to the start of the file.
    if (!WorldFile_U32(static_cast<uint64_t>(entryOffset) + 4, &count)) {
        GameFile_Damaged("a timeline entry at %u lies outside the file", entryOffset);
        return false;
    }
    // One check covers the whole moment table, with its size in 64 bits: 536,870,912 moments of 8
    // bytes would come to 0 in 32 bits and seem to fit.
    const uint8_t* moments =
        WorldFile_Span(static_cast<uint64_t>(entryOffset) + kEntryHeaderBytes, static_cast<uint64_t>(count) * kMomentBytes);
    if (!moments) {
        GameFile_Damaged("a timeline's %u moments do not fit in the file", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Times are signed. Only a smaller time than the last is refused below, so a loaded
        // timeline may hold equal times.
        const int32_t time = static_cast<int32_t>(LE_ReadU32(moments + kMomentBytes * i));
        // The moment searches rely on ascending times.
        if (!times.empty() && time < times.back()) {
            GameFile_Damaged("a timeline's moment times are not ascending");
            return false;
        }
        auto* event = new CEvent();
        times.push_back(time);
        // The event joins the list before it is loaded, so after a failed load Clear still finds
        // and deletes it. Script -1 marks a moment that runs its event.
        actions.push_back(TimeLineAction{event, -1});
        if (!event->Load(LE_ReadU32(moments + kMomentBytes * i + 4))) return false;
    }
    return true;
}

bool CTimeLine::Prepare() {
    Script_SetEventType(kEventTimeLineMoment);
    for (size_t i = 0; i < times.size(); ++i) {
        // Each event is prepared with its moment's time as the event number; TimeLine_Prepare has
        // set the event object beforehand.
        Script_SetEventNumber(times[i]);
        if (actions[i].event && !actions[i].event->Prepare()) return false;
    }
    return true;
}

TimeLineAction CTimeLine::GetEvent(int32_t i) const {
    return i >= 0 && i < GetCount() ? actions[static_cast<size_t>(i)] : TimeLineAction{};
}

// The 0 for an index out of range is also a valid time, so callers that must tell them apart need
// to check the index first.
int32_t CTimeLine::GetTime(int32_t i) const { return i >= 0 && i < GetCount() ? times[static_cast<size_t>(i)] : 0; }

// Among equal times this finds the first, so setting or deleting by time touches only that one.
int32_t CTimeLine::FindMoment(int32_t t) const {
    auto found = std::lower_bound(times.begin(), times.end(), t);
    return found != times.end() && *found == t ? static_cast<int32_t>(found - times.begin()) : -1;
}

// No moment is at, before or after a NaN time.
int32_t CTimeLine::FindFirstAtOrAfter(double t) const {
    // NaN fails every comparison, so without this test the search would end at index 0 and pick
    // the first moment.
    if (std::isnan(t)) return GetCount();
    // With times 0, 10 and 20, 10.5 gives index 2 and 20.5 gives 3, the count, meaning there is
    // none. An int32_t converts to double exactly, so no time is rounded.
    auto found = std::lower_bound(times.begin(), times.end(), t,
                                  [](int32_t time, double value) { return static_cast<double>(time) < value; });
    return static_cast<int32_t>(found - times.begin());
}

int32_t CTimeLine::FindLastAtOrBefore(double t) const {
    // Here an untested NaN would run to the end and pick the last moment.
    if (std::isnan(t)) return -1;
    auto after = std::upper_bound(times.begin(), times.end(), t,
                                  [](double value, int32_t time) { return value < static_cast<double>(time); });
    // The moment sought is just before the first later one. With times 0, 10 and 20, 10.5 gives 2
    // - 1 = 1, and -1 gives 0 - 1 = -1, meaning there is none.
    return static_cast<int32_t>(after - times.begin()) - 1;
}

int32_t CTimeLine::InsertionPlace(int32_t t) const {
    // Inserting here keeps the times ascending, as the binary searches need: 15 goes to place 1
    // between 10 and 20.
    return static_cast<int32_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
}

int32_t CTimeLine::AddMomentScript(int32_t t, int32_t script) {
    const int32_t existing = FindMoment(t);
    // A moment already at that time stays as it is and the script is ignored; SetMomentScript is
    // the one that replaces it.
    if (existing >= 0) return existing;
    const int32_t place = InsertionPlace(t);
    times.insert(times.begin() + place, t);
    actions.insert(actions.begin() + place, TimeLineAction{nullptr, script});
    return place;
}

int32_t CTimeLine::SetMomentScript(int32_t t, int32_t script) {
    const int32_t existing = FindMoment(t);
    if (existing < 0) return AddMomentScript(t, script);
    TimeLineAction& action = actions[static_cast<size_t>(existing)];
    // The action does not free its event when overwritten, so it must be deleted first.
    delete action.event;
    action = TimeLineAction{nullptr, script};
    return existing;
}

void CTimeLine::DeleteMoment(int32_t t) {
    const int32_t existing = FindMoment(t);
    if (existing < 0) return;
    delete actions[static_cast<size_t>(existing)].event;
    actions.erase(actions.begin() + existing);
    times.erase(times.begin() + existing);
}

int32_t CTimeLine::AddMoment(int32_t t) {
    const int32_t existing = FindMoment(t);
    if (existing >= 0) return existing;
    const int32_t place = InsertionPlace(t);
    times.insert(times.begin() + place, t);
    // The new event is empty and owned by the timeline, ready for the caller to fill.
    actions.insert(actions.begin() + place, TimeLineAction{new CEvent(), -1});
    return place;
}

// ---- The table --------------------------------------------------------------------------------------

void TimeLine_Init() { TimeLine_FreeAll(); }

bool TimeLine_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    // The old table goes first, so a chunk refused below leaves no timelines rather than the
    // previous ones.
    TimeLine_Init();
    if (length < 4) {
        GameFile_Damaged("the TMLN chunk is too short");
        return false;
    }
    const uint32_t count = LE_ReadU32(body);
    // Dividing the length avoids overflow in count * 4, and the test above keeps length - 4 from
    // wrapping. A 12-byte chunk can list at most 2 timelines.
    if (count > (length - 4) / 4) {
        GameFile_Damaged("the TMLN chunk lists %u timelines in %u bytes", count, length);
        return false;
    }
    Lines().assign(count, nullptr);
    Names().assign(count, std::string());
    return ChunkEntries_Each(body + 4, count, [](uint32_t i, uint32_t entry) {
        const char* name = nullptr;
        if (!ChunkEntries_Name(entry, &name)) {
            GameFile_Damaged("timeline %u's entry lies outside the file", i);
            return false;
        }
        auto* timeLine = new CTimeLine();
        // Stored before loading, so a timeline that fails halfway is still freed by
        // TimeLine_FreeAll.
        Lines()[i] = timeLine;
        Names()[i] = name ? name : "";
        return timeLine->LoadFromChunk(entry);
    });
}

bool TimeLine_Prepare() {
    for (size_t i = 0; i < Lines().size(); ++i) {
        if (!Lines()[i]) continue;
        // For timeline events the event object is the timeline's index, as it is in
        // TimeLine_PerformMoment.
        Script_SetEventObject(static_cast<int32_t>(i));
        if (!Lines()[i]->Prepare()) return false;
    }
    return true;
}

// Empty slots count too, so an index below this may still have no timeline.
int32_t TimeLine_Count() { return static_cast<int32_t>(Lines().size()); }

bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }

CTimeLine* TimeLine_Get(int32_t index) {
    return index >= 0 && index < TimeLine_Count() ? Lines()[static_cast<size_t>(index)] : nullptr;
}

const char* TimeLine_GetName(int32_t index) {
    // The text belongs to the name table, so the pointer must not be kept while timelines are
    // added, deleted or reloaded.
    return TimeLine_Exists(index) ? Names()[static_cast<size_t>(index)].c_str() : "<undefined>";
}

// Empty slots are passed over, so an empty name cannot match one; of equal names the lowest index
// wins.
int32_t TimeLine_FindByName(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < Lines().size(); ++i)
        if (Lines()[i] && Names()[i] == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t TimeLine_Add() {
    // New timelines go at the end and do not reuse slots emptied by TimeLine_Delete. In a table of
    // 5 the new one has index 5 and is named "__newtimeline5".
    const int32_t index = TimeLine_Count();
    char name[32];
    snprintf(name, sizeof name, "__newtimeline%d", index);
    Lines().push_back(new CTimeLine());
    Names().push_back(name);
    return index;
}

bool TimeLine_Delete(int32_t index) {
    if (!TimeLine_Exists(index)) return false;
    delete Lines()[static_cast<size_t>(index)];
    // Later timelines move down one index: deleting 1 from A, B, C leaves A, C and an empty slot,
    // so an index of 2 kept elsewhere no longer finds C.
    Lines().erase(Lines().begin() + index);
    Names().erase(Names().begin() + index);
    // The table keeps its size: the last slot becomes empty.
    Lines().push_back(nullptr);
    Names().emplace_back();
    return true;
}

void TimeLine_FreeAll() {
    for (CTimeLine* timeLine : Lines()) delete timeLine;
    // Swapping with an empty vector also releases the storage, which clear() would keep.
    std::vector<CTimeLine*>().swap(Lines());
    std::vector<std::string>().swap(Names());
}

// ---- Performing a moment ----------------------------------------------------------------------------

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeLineIndex, int32_t momentIndex) {
    // A moment is not started once a room change is pending.
    if (g_Script.run.PendingRoom != -1) return;
    CTimeLine* timeLine = TimeLine_Get(timeLineIndex);
    if (!timeLine) return;
    const TimeLineAction action = timeLine->GetEvent(momentIndex);
    if (action.IsEmpty()) return;
    // A moment can run while another event is current, so that event's type, number and object are
    // put back at the end.
    const int32_t savedType = g_Script.run.eventType, savedNumber = g_Script.run.eventNumber,
                  savedObject = g_Script.run.eventObject;
    Script_SetEvent(kEventTimeLineMoment, timeLine->GetTime(momentIndex), timeLineIndex);
    // A script index takes precedence; event moments carry -1 and go to the other branch.
    if (action.script >= 0) {
        RValue result;
        // The result starts undefined so that freeing it is valid even if the call leaves it
        // unset; its value is not used.
        RValue_SetUndefined(&result);
        Script_Call(action.script, self, other, 0, &result, nullptr);
        RValue_Free(&result);
    } else {
        action.event->Execute(self, other);
    }
    Script_SetEvent(savedType, savedNumber, savedObject);
}
