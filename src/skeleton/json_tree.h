// The skeleton reader's own small JSON parser: a tree of nodes with case-insensitive member lookup.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum JsonType : int32_t {
    kJsonFalse = 0,
    kJsonTrue = 1,
    kJsonNull = 2,
    kJsonNumber = 3,
    kJsonString = 4,
    kJsonArray = 5,
    kJsonObject = 6
};

struct Json {
    Json* next = nullptr;
    Json* child = nullptr;
    JsonType type = kJsonNull;
    int32_t size = 0;
    std::string valueString;
    bool hasString = false;
    int32_t valueInt = 0;
    float valueFloat = 0.0f;
    std::string name;
    bool hasName = false;
};

// A node's children in order, for a range-for; a null node (an absent member) has none.
class JsonChildren {
public:
    class Iterator {
    public:
        explicit Iterator(const Json* at) : m_at(at) {}
        const Json* operator*() const { return m_at; }
        Iterator& operator++() {
            m_at = m_at->next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

    private:
        const Json* m_at;
    };
    explicit JsonChildren(const Json* node) : m_first(node ? node->child : nullptr) {}
    Iterator begin() const { return Iterator(m_first); }
    Iterator end() const { return Iterator(nullptr); }

private:
    const Json* m_first;
};

// Parses `length` bytes (no terminator needed); null on failure with the error position kept.
// Nesting deeper than kJsonMaxDepth fails like any malformed text.
constexpr int32_t kJsonMaxDepth = 512;
Json* Json_Create(const char* text, size_t length);
void Json_Dispose(Json* node);
// The first child whose name equals `name` ignoring ASCII case, or null.
Json* Json_GetItem(const Json* object, const char* name);
const char* Json_GetString(const Json* object, const char* name, const char* defaultValue);
float Json_GetFloat(const Json* object, const char* name, float defaultValue);
int32_t Json_GetInt(const Json* object, const char* name, int32_t defaultValue);
// The text from where the last parse failed (at most 255 bytes, as much as a reader's message can
// show); "" after a success.
const char* Json_GetError();
