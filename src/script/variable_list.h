// Variable lists: 64-bucket hashes from a variable id, a property name or any value to a value, with
// nodes recycled through one process-wide free list. They hold the named properties of script objects
// and the variables of objects without numbered slots, and save themselves by variable name.
#pragma once
#include <cstdint>

#include "script/value.h"
#include "script/script_state.h"

struct tagIConsole;
class IByteSink;
class IByteSource;

struct VariableNode {
    VariableNode* chain;     // next node of the same bucket
    VariableNode* freeLink;  // next node of the free list while free
    RValue key;              // int32 id, string name or any value
    RValue value;
    int32_t hash;            // id, CRC-32 of the name, or RValue_Hash of the key
};

class CVariableList {
public:
    static constexpr int32_t kBucketCount = 64;

    CVariableList();
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    // Id keys.
    VariableNode* Find(int32_t id) const;
    bool Exists(int32_t id) const;
    // A missing id reads as real 0 (true), or under the uninitialised-variable option as the marker
    // 12345678.9 (false).
    bool GetVar(int32_t id, int32_t arrayIndex, RValue* out) const;
    void SetVar(int32_t id, int32_t arrayIndex, const RValue* source);
    void AddIfMissing(int32_t id);

    // Name and value keys.
    VariableNode* FindByName(const char* name) const;
    VariableNode* FindByValue(const RValue* key) const;

    // Whole list. Insert does not look for an existing node of the same key.
    void Insert(VariableNode* node);
    void Remove(VariableNode* node);
    void Clear();
    void CopyFrom(const CVariableList& other);
    // Takes over every node of the other list as it stands, leaving that list empty.
    void TakeFrom(CVariableList& other);

    // Saved-game record: count, then (name, value) per node in bucket order.
    void Save(IByteSink* sink) const;
    // False when the record is damaged (the list then holds the entries read before the damage).
    bool Load(IByteSource* source);
    void Dump(tagIConsole* console) const;

    VariableNode* buckets[kBucketCount];
    int32_t count;
};

VariableNode* VariableNode_NewByName(const char* name);
VariableNode* VariableNode_NewByKey(const RValue* key);
VariableNode* VariableNode_NewByKeyValue(const RValue* key, const RValue* value);
// Nodes on the free list (for tests and statistics).
int32_t VariableNode_FreeCount();

// Walks a list in bucket order (bucket 0 to 63, each chain newest first).
class VariableListIterator {
public:
    explicit VariableListIterator(const CVariableList& list);
    VariableNode* Begin();
    VariableNode* Next();
    VariableNode* Current() const { return m_node; }

private:
    const CVariableList& m_list;
    VariableNode* m_node;
    int32_t m_bucket;
    int32_t m_end;
};

// Marker value a missing variable reads as under that option.
constexpr double kUninitialisedMarker = 12345678.9;
