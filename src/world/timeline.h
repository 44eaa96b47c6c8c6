// Timelines: lists of moments (at step t, run this action) that instances run, the timeline table
// with its names (g_World.objects), the TMLN chunk and the moment a timeline pass performs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CEvent;
class CInstance;

// A moment's action: an event from the data file, a script from timeline_moment_add_script, or empty.
struct TimeLineAction {
    CEvent* event = nullptr;  // owned by the timeline
    int32_t script = -1;      // script index; -1 none
    bool IsEmpty() const { return !event && script < 0; }
};

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Reads a TMLN entry at a file offset; false (the file reported damaged) when the entry, a moment or
    // an event record lies outside the file, the moment count does not fit, or times are not ascending.
    bool LoadFromChunk(uint32_t entryOffset);
    bool Prepare();
    int32_t GetCount() const { return static_cast<int32_t>(times.size()); }
    // Moment i's action; empty out of range.
    TimeLineAction GetEvent(int32_t i) const;
    // Moment i's time; 0 out of range.
    int32_t GetTime(int32_t i) const;
    // Index of the moment at exactly t; -1 when none.
    int32_t FindMoment(int32_t t) const;
    // Index of the first moment at or after t; the count when none (0 without moments, the count for a NaN t).
    int32_t FindFirstAtOrAfter(double t) const;
    // Index of the last moment at or before t; -1 when none (and for a NaN t).
    int32_t FindLastAtOrBefore(double t) const;
    // Inserts a script moment in time order; an existing moment at t is returned unchanged.
    int32_t AddMomentScript(int32_t t, int32_t script);
    // The moment at t runs the script from now on (made when absent).
    int32_t SetMomentScript(int32_t t, int32_t script);
    // Removes the moment at t, if any.
    void DeleteMoment(int32_t t);
    // Inserts an empty event moment in time order unless one exists at t; its index.
    int32_t AddMoment(int32_t t);
    // Drops every moment.
    void Clear();

private:
    int32_t InsertionPlace(int32_t t) const;

    std::vector<TimeLineAction> actions;
    std::vector<int32_t> times;  // ascending, parallel to actions
};

// Empties the table (deleting every timeline).
void TimeLine_Init();
// The TMLN chunk body as the chunk dispatch hands it: a count and that many entry offsets (0 an empty
// slot). False (the file reported damaged) when the count or an entry does not fit in the file.
bool TimeLine_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Prepares every timeline's moments with the event context set; false when one fails.
bool TimeLine_Prepare();
int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
// "<undefined>" for an empty or absent slot.
const char* TimeLine_GetName(int32_t index);
// The lowest index of a timeline of exactly that name; -1 when none.
int32_t TimeLine_FindByName(const char* name);
// A new empty timeline at index = count, named "__newtimeline<index>".
int32_t TimeLine_Add();
// Deletes the timeline; later ones move down one index. False when it does not exist.
bool TimeLine_Delete(int32_t index);
void TimeLine_FreeAll();

// Runs one moment on self with the timeline's event context; nothing while a room change is pending,
// for a missing timeline or an empty moment. Moments do not count towards the event nesting depth.
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeLineIndex, int32_t momentIndex);
