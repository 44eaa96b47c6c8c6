// OBJT and TMLN chunk bodies written from their byte layouts for a given file offset of the body, so that
// the offsets inside (entries, names, event lists, action records) point where the body will lie.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace chunkwriter {

class Body {
public:
    explicit Body(uint32_t base) : m_base(base) {}
    size_t Put(uint32_t v) {
        size_t at = m_bytes.size();
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return at;
    }
    void PutFloat(float f) {
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        Put(bits);
    }
    void Set(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // The file offset of the next byte.
    uint32_t Here() const { return m_base + static_cast<uint32_t>(m_bytes.size()); }
    uint32_t Text(const std::string& text) {
        uint32_t at = Here();
        for (char c : text) m_bytes.push_back(static_cast<uint8_t>(c));
        do m_bytes.push_back(0);
        while (m_bytes.size() % 4 != 0);
        return at;
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    uint32_t m_base;
    std::vector<uint8_t> m_bytes;
};

// An event entry: its number and the code index of its one action (no action when negative).
struct EventSpec {
    int32_t kind;
    int32_t number;
    int32_t code;
};

struct PhysicsSpec {
    uint32_t uses = 0, sensor = 0;
    int32_t shape = 0, group = 0;
    float density = 0, restitution = 0, linear = 0, angular = 0, friction = 0;
    uint32_t awake = 0, kinematic = 0;
    std::vector<float> points;  // x, y pairs
    std::optional<int32_t> pointCount;  // written in place of the real count
};

struct ObjectSpec {
    std::string name;
    uint32_t sprite = 0xFFFFFFFFu;
    uint32_t visible = 1, solid = 0;
    int32_t depth = 0;
    uint32_t persistent = 0;
    int32_t parent = -1, mask = -1;
    PhysicsSpec physics;
    std::vector<EventSpec> events;
    uint32_t kinds = 12;
};

// The OBJT body: the count, the entry offsets (0 for an absent object), then each entry with its physics
// block (version 6 and above; friction, awake and kinematic from version 9), event table, lists and
// action records.
inline std::vector<uint8_t> Objt(uint32_t base, const std::vector<std::optional<ObjectSpec>>& objects, int32_t version) {
    Body b(base);
    b.Put(static_cast<uint32_t>(objects.size()));
    std::vector<size_t> slots;
    for (size_t i = 0; i < objects.size(); ++i) slots.push_back(b.Put(0));
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]) continue;
        const ObjectSpec& o = *objects[i];
        b.Set(slots[i], b.Here());
        size_t nameAt = b.Put(0);
        b.Put(o.sprite);
        b.Put(o.visible);
        b.Put(o.solid);
        b.Put(static_cast<uint32_t>(o.depth));
        b.Put(o.persistent);
        b.Put(static_cast<uint32_t>(o.parent));
        b.Put(static_cast<uint32_t>(o.mask));
        if (version >= 6) {
            const PhysicsSpec& p = o.physics;
            b.Put(p.uses);
            b.Put(p.sensor);
            b.Put(static_cast<uint32_t>(p.shape));
            b.PutFloat(p.density);
            b.PutFloat(p.restitution);
            b.Put(static_cast<uint32_t>(p.group));
            b.PutFloat(p.linear);
            b.PutFloat(p.angular);
            b.Put(static_cast<uint32_t>(p.pointCount.value_or(static_cast<int32_t>(p.points.size() / 2))));
            if (version >= 9) {
                b.PutFloat(p.friction);
                b.Put(p.awake);
                b.Put(p.kinematic);
            }
            for (float f : p.points) b.PutFloat(f);
        }
        b.Put(o.kinds);
        std::vector<size_t> lists;
        for (uint32_t k = 0; k < o.kinds; ++k) lists.push_back(b.Put(0));
        for (uint32_t k = 0; k < o.kinds; ++k) {
            std::vector<const EventSpec*> mine;
            for (const EventSpec& e : o.events)
                if (e.kind == static_cast<int32_t>(k)) mine.push_back(&e);
            b.Set(lists[k], b.Here());
            b.Put(static_cast<uint32_t>(mine.size()));
            std::vector<size_t> entries;
            for (size_t e = 0; e < mine.size(); ++e) entries.push_back(b.Put(0));
            for (size_t e = 0; e < mine.size(); ++e) {
                b.Set(entries[e], b.Here());
                b.Put(static_cast<uint32_t>(mine[e]->number));
                const bool hasAction = mine[e]->code >= 0;
                b.Put(hasAction ? 1 : 0);
                if (!hasAction) continue;
                size_t actionAt = b.Put(0);
                b.Set(actionAt, b.Here());
                for (int w = 0; w < 8; ++w) b.Put(0);
                b.Put(static_cast<uint32_t>(mine[e]->code));
                b.Put(0);
            }
        }
        if (!o.name.empty()) b.Set(nameAt, b.Text(o.name));
    }
    return b.Bytes();
}

// A timeline: its name and moments (time, code index of the moment's action).
struct TimeLineSpec {
    std::string name;
    std::vector<std::pair<int32_t, int32_t>> moments;
    std::optional<uint32_t> momentCount;  // written in place of the real count
};

inline std::vector<uint8_t> Tmln(uint32_t base, const std::vector<std::optional<TimeLineSpec>>& lines) {
    Body b(base);
    b.Put(static_cast<uint32_t>(lines.size()));
    std::vector<size_t> slots;
    for (size_t i = 0; i < lines.size(); ++i) slots.push_back(b.Put(0));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i]) continue;
        const TimeLineSpec& t = *lines[i];
        b.Set(slots[i], b.Here());
        size_t nameAt = b.Put(0);
        b.Put(t.momentCount.value_or(static_cast<uint32_t>(t.moments.size())));
        std::vector<size_t> records;
        for (const auto& [time, code] : t.moments) {
            b.Put(static_cast<uint32_t>(time));
            records.push_back(b.Put(0));
        }
        for (size_t m = 0; m < t.moments.size(); ++m) {
            b.Set(records[m], b.Here());
            b.Put(1);  // one action
            size_t actionAt = b.Put(0);
            b.Set(actionAt, b.Here());
            for (int w = 0; w < 8; ++w) b.Put(0);
            b.Put(static_cast<uint32_t>(t.moments[m].second));
        }
        b.Set(nameAt, b.Text(t.name));
    }
    return b.Bytes();
}

}  // namespace chunkwriter
