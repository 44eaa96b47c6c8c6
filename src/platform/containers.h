// Container templates over the memory manager: integer-keyed hash map, pointer list, linked lists of values
// and of text lines, and the array templates that differ in what they do with their items when emptied.
// None of them is thread-safe; each owner serialises its own use.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/memory.h"

#define CL_CONTAINER_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define CL_CONTAINER_RESIZE(var, size) MemoryManager::Resize((var), (size), __FILE__, __LINE__)

// What Hash::Delete, Hash::Clear, SLinkedList::Remove and SLinkedList::Clear do with a value.
enum ContainerDisposal : int32_t {
    kDisposeNone = 0,          // leave it alone
    kDisposeDelete = 1,        // delete it (virtual deleting destructor)
    kDisposeFree = 2,          // free its block through the memory manager
    kDisposeDestructFree = 3,  // run its destructor, then free its block through the memory manager
};

template <typename T>
void Container_Dispose(T* value, int32_t disposal) {
    if (!value) return;
    switch (disposal) {
        case kDisposeDelete:
            if constexpr (std::is_void_v<T>) {
                MemoryManager::Free(value);
            } else {
                delete value;
            }
            break;
        case kDisposeFree:
            MemoryManager::Free(const_cast<std::remove_const_t<T>*>(value));
            break;
        case kDisposeDestructFree:
            if constexpr (!std::is_void_v<T>) value->~T();
            MemoryManager::Free(const_cast<std::remove_const_t<T>*>(value));
            break;
        default:
            break;
    }
}

// ---- Hash ----------------------------------------------------------------------------------------------

template <typename T>
struct HashNode {
    HashNode* prev;
    HashNode* next;
    int32_t key;
    T* value;
};

// Chained map from int32 keys to T*: a fixed power-of-two number of buckets, each a list in insertion order.
// Keys are not unique: Insert never looks for an existing node, and Find/Remove/Delete take the first one.
template <typename T>
class Hash {
public:
    struct Bucket {
        HashNode<T>* head;
        HashNode<T>* tail;
    };

    Hash() = default;
    explicit Hash(int32_t bucketCount) { Init(bucketCount); }
    ~Hash() { Term(); }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // Allocates bucketCount empty buckets (a power of two; other counts are rounded up). A map that was in
    // use is emptied first without touching its values.
    void Init(int32_t bucketCount) {
        Term();
        int32_t count = 1;
        while (count < bucketCount && count < (1 << 30)) count <<= 1;
        m_buckets = static_cast<Bucket*>(CL_CONTAINER_ALLOC(sizeof(Bucket) * static_cast<size_t>(count)));
        m_mask = count - 1;
        m_count = 0;
    }

    // Frees every node (values untouched) and the buckets.
    void Term() {
        Clear(kDisposeNone);
        MemoryManager::Free(m_buckets);
        m_buckets = nullptr;
        m_mask = 0;
    }

    // Appends a node at the tail of bucket key & mask. A map used before Init gets a single bucket.
    void Insert(int32_t key, T* value) {
        if (!m_buckets) Init(1);
        auto* node = static_cast<HashNode<T>*>(CL_CONTAINER_ALLOC(sizeof(HashNode<T>)));
        Bucket& bucket = m_buckets[key & m_mask];
        node->prev = bucket.tail;
        node->next = nullptr;
        node->key = key;
        node->value = value;
        if (bucket.tail) {
            bucket.tail->next = node;
        } else {
            bucket.head = node;
        }
        bucket.tail = node;
        ++m_count;
    }

    // The value of the first node with the key, or null.
    T* Find(int32_t key) const {
        const HashNode<T>* node = FindNode(key);
        return node ? node->value : nullptr;
    }

    // Unlinks and frees the first node with the key, leaving its value alone.
    bool Remove(int32_t key) { return Delete(key, kDisposeNone); }

    // Unlinks the first node with the key, disposes of its value, frees the node.
    bool Delete(int32_t key, int32_t disposal) {
        HashNode<T>* node = FindNode(key);
        if (!node) return false;
        Bucket& bucket = m_buckets[key & m_mask];
        (node->prev ? node->prev->next : bucket.head) = node->next;
        (node->next ? node->next->prev : bucket.tail) = node->prev;
        T* value = node->value;
        MemoryManager::Free(node);
        --m_count;
        Container_Dispose(value, disposal);
        return true;
    }

    // Empties every bucket from the highest index down, disposing of each value from head to tail.
    void Clear(int32_t disposal) {
        if (!m_buckets) return;
        for (int32_t index = m_mask; index >= 0; --index) {
            HashNode<T>* node = m_buckets[index].head;
            m_buckets[index] = {nullptr, nullptr};
            while (node) {
                HashNode<T>* next = node->next;
                T* value = node->value;
                MemoryManager::Free(node);
                --m_count;
                Container_Dispose(value, disposal);
                node = next;
            }
        }
    }

    int32_t Count() const { return m_count; }
    int32_t BucketCount() const { return m_buckets ? m_mask + 1 : 0; }
    const Bucket* Buckets() const { return m_buckets; }

private:
    HashNode<T>* FindNode(int32_t key) const {
        if (!m_buckets) return nullptr;
        for (HashNode<T>* node = m_buckets[key & m_mask].head; node; node = node->next) {
            if (node->key == key) return node;
        }
        return nullptr;
    }

    Bucket* m_buckets = nullptr;
    int32_t m_mask = 0;
    int32_t m_count = 0;
};

// Visits the values of a map by ascending bucket index, each bucket in insertion order. The current node may
// be removed (or deleted) before Next is called.
template <typename T>
class HashIterator {
public:
    HashIterator() = default;

    // Starts at bucket 0 and answers the first value; null (index -1) for an empty map.
    T* Start(const Hash<T>& map) {
        m_map = &map;
        return SeekFrom(0);
    }

    // The next value, or null at the end (index -1).
    T* Next() {
        if (!m_map || m_index < 0) return nullptr;
        if (m_following) {
            m_node = m_following;
            m_following = m_node->next;
            return m_node->value;
        }
        return SeekFrom(m_index + 1);
    }

    int32_t Index() const { return m_index; }
    HashNode<T>* Node() const { return m_node; }

private:
    T* SeekFrom(int32_t index) {
        const auto* buckets = m_map->Buckets();
        for (; buckets && index < m_map->BucketCount(); ++index) {
            if (HashNode<T>* head = buckets[index].head) {
                m_index = index;
                m_node = head;
                m_following = head->next;
                return head->value;
            }
        }
        m_index = -1;
        m_node = nullptr;
        m_following = nullptr;
        return nullptr;
    }

    int32_t m_index = -1;
    HashNode<T>* m_node = nullptr;
    HashNode<T>* m_following = nullptr;
    const Hash<T>* m_map = nullptr;
};

// ---- List ----------------------------------------------------------------------------------------------

// Growable list of borrowed pointers without duplicates. Capacity starts at 32 and doubles; the item array
// is allocated on the first add.
template <typename T>
class List {
public:
    List() = default;
    ~List() { Free(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // Index of the item: its old one when present, else the new last one. A full list doubles first, even
    // when the item turns out to be present.
    int32_t AddUnique(T* item) {
        if (!m_items) m_items = static_cast<T**>(CL_CONTAINER_ALLOC(sizeof(T*) * static_cast<size_t>(m_capacity)));
        if (m_count == m_capacity) {
            m_capacity *= 2;
            CL_CONTAINER_RESIZE(m_items, sizeof(T*) * static_cast<size_t>(m_capacity));
        }
        for (int32_t index = 0; index < m_count; ++index) {
            if (m_items[index] == item) return index;
        }
        m_items[m_count] = item;
        return m_count++;
    }

    // Drops the item at index, moving the later ones down.
    void RemoveAt(int32_t index) {
        if (index < 0 || index >= m_count) return;
        memmove(m_items + index, m_items + index + 1, sizeof(T*) * static_cast<size_t>(m_count - index - 1));
        m_items[--m_count] = nullptr;
    }

    // Count 0, capacity kept.
    void Clear() {
        if (m_items) memset(m_items, 0, sizeof(T*) * static_cast<size_t>(m_count));
        m_count = 0;
    }

    // Frees the item array; the list is as constructed.
    void Free() {
        MemoryManager::Free(m_items);
        m_items = nullptr;
        m_capacity = kInitialCapacity;
        m_count = 0;
    }

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    T* Get(int32_t index) const { return m_items[index]; }
    T* operator[](int32_t index) const { return m_items[index]; }

private:
    static constexpr int32_t kInitialCapacity = 32;
    T** m_items = nullptr;
    int32_t m_capacity = kInitialCapacity;
    int32_t m_count = 0;
};

// ---- SLinkedList ---------------------------------------------------------------------------------------

template <typename T>
struct SLinkedListNode {
    SLinkedListNode* next;
    SLinkedListNode* prev;
    T* data;
};

// Doubly linked list of values, appended at the tail.
template <typename T>
class SLinkedList {
public:
    using Node = SLinkedListNode<T>;

    SLinkedList() = default;
    ~SLinkedList() { Clear(kDisposeNone); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    Node* Add(T* data) {
        ++m_count;
        auto* node = static_cast<Node*>(CL_CONTAINER_ALLOC(sizeof(Node)));
        node->next = nullptr;
        node->prev = m_tail;
        node->data = data;
        if (m_tail) {
            m_tail->next = node;
        } else {
            m_head = node;
        }
        m_tail = node;
        return node;
    }

    // Unlinks the first node holding the value, disposes of the value, frees the node.
    bool Remove(T* data, int32_t disposal = kDisposeNone) {
        for (Node* node = m_head; node; node = node->next) {
            if (node->data != data) continue;
            (node->prev ? node->prev->next : m_head) = node->next;
            (node->next ? node->next->prev : m_tail) = node->prev;
            MemoryManager::Free(node);
            --m_count;
            Container_Dispose(data, disposal);
            return true;
        }
        return false;
    }

    // Frees every node from head to tail, disposing of each value.
    void Clear(int32_t disposal = kDisposeNone) {
        Node* node = m_head;
        m_head = m_tail = nullptr;
        m_count = 0;
        while (node) {
            Node* next = node->next;
            T* data = node->data;
            MemoryManager::Free(node);
            Container_Dispose(data, disposal);
            node = next;
        }
    }

    Node* Head() const { return m_head; }
    Node* Tail() const { return m_tail; }
    int32_t Count() const { return m_count; }

private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int32_t m_count = 0;
};

// ---- TStringList ---------------------------------------------------------------------------------------

template <typename Char>
struct TStringListNode {
    TStringListNode* next;
    Char* text;
};

// Singly linked list of text lines that point into one text buffer owned by the list.
template <typename Char>
class TStringList {
public:
    using Node = TStringListNode<Char>;

    TStringList() = default;
    ~TStringList() { Clear(); }
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    // Takes a memory-manager block as the list's text buffer; a buffer held before is freed.
    void SetBuffer(Char* buffer) {
        if (buffer != m_buffer) MemoryManager::Free(m_buffer);
        m_buffer = buffer;
    }

    // Appends a line (borrowed: normally a pointer into the buffer).
    Node* Add(Char* text) {
        ++m_count;
        auto* node = static_cast<Node*>(CL_CONTAINER_ALLOC(sizeof(Node)));
        node->next = nullptr;
        node->text = text;
        if (m_tail) {
            m_tail->next = node;
        } else {
            m_head = node;
        }
        m_tail = node;
        return node;
    }

    // Frees every node and the buffer.
    void Clear() {
        for (Node* node = m_head; node;) {
            Node* next = node->next;
            MemoryManager::Free(node);
            node = next;
        }
        m_head = m_tail = nullptr;
        m_count = 0;
        SetBuffer(nullptr);
    }

    Node* Head() const { return m_head; }
    Node* Tail() const { return m_tail; }
    int32_t Count() const { return m_count; }
    Char* Buffer() const { return m_buffer; }

private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int32_t m_count = 0;
    Char* m_buffer = nullptr;
};

// ---- array templates -----------------------------------------------------------------------------------

// Shared body of the pointer arrays: a length and an item array grown through the memory manager, whose
// never-shrinking blocks make shrink-and-grow free of copying. Slots past the length are always null: when
// the length goes down, each dropped item is disposed of as the template says and its slot cleared, so
// growing again never brings a dropped pointer back. Negative lengths are ignored.
template <typename T, typename Derived>
class cARRAY_POINTERS {
public:
    cARRAY_POINTERS() = default;
    cARRAY_POINTERS(const cARRAY_POINTERS&) = delete;
    cARRAY_POINTERS& operator=(const cARRAY_POINTERS&) = delete;

    int32_t GetLength() const { return m_length; }
    // No bounds check: callers test the index against the length.
    T* GetItem(int32_t index) const { return m_items[index]; }
    // Stores the item; what the slot held before is the caller's to dispose of.
    void SetItem(int32_t index, T* item) { m_items[index] = item; }
    T** Items() const { return m_items; }

protected:
    ~cARRAY_POINTERS() = default;

    void Resize(int32_t length) {
        if (length < 0) return;
        if (length == 0) {
            for (int32_t index = 0; index < m_length; ++index) Drop(index);
            MemoryManager::Free(m_items);
            m_items = nullptr;
        } else if (length < m_length) {
            for (int32_t index = length; index < m_length; ++index) Drop(index);
        } else if (length > m_length) {
            CL_CONTAINER_RESIZE(m_items, sizeof(T*) * static_cast<size_t>(length));
        }
        m_length = length;
    }

    void Drop(int32_t index) {
        T* item = m_items[index];
        m_items[index] = nullptr;
        if (item) Derived::Dispose(item);
    }

    int32_t m_length = 0;
    T** m_items = nullptr;
};

// Array of owned objects: dropped items are deleted.
template <typename T>
class cARRAY_CLASS : public cARRAY_POINTERS<T, cARRAY_CLASS<T>> {
public:
    ~cARRAY_CLASS() { SetLength(0); }
    void SetLength(int32_t length) {
        if (length != this->m_length) this->Resize(length);
    }
    static void Dispose(T* item) { delete item; }
};

// Array of memory-manager blocks or borrowed text: dropped items that are the manager's blocks (pool slots
// included) are freed; anything else, such as names pointing into the loaded game data, is left alone.
template <typename T>
class cARRAY_MEMORY : public cARRAY_POINTERS<T, cARRAY_MEMORY<T>> {
public:
    ~cARRAY_MEMORY() { Clear(); }
    void SetLength(int32_t length) { this->Resize(length); }
    void Clear() { SetLength(0); }
    static void Dispose(T* item) {
        if (MemoryManager::IsManagerBlock(item)) {
            MemoryManager::Free(const_cast<std::remove_const_t<T>*>(item));
        }
    }
};

// Array of borrowed pointers: dropped slots are only cleared.
template <typename T>
class cARRAY_CLASS_NO_DELETE : public cARRAY_POINTERS<T, cARRAY_CLASS_NO_DELETE<T>> {
public:
    ~cARRAY_CLASS_NO_DELETE() { SetLength(0); }
    void SetLength(int32_t length) { this->Resize(length); }
    static void Dispose(T*) {}
};

// Array of records stored by value (plain bytes: the memory manager moves them). Dropped records are
// zeroed; growth is zero-filled.
template <typename T>
class cARRAY_STRUCTURE {
    static_assert(std::is_trivially_copyable_v<T>, "records are moved as bytes");

public:
    cARRAY_STRUCTURE() = default;
    ~cARRAY_STRUCTURE() { SetLength(0); }
    cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
    cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

    void SetLength(int32_t length) {
        if (length < 0) return;
        if (length == 0) {
            MemoryManager::Free(m_items);
            m_items = nullptr;
        } else if (length < m_length) {
            memset(static_cast<void*>(m_items + length), 0, sizeof(T) * static_cast<size_t>(m_length - length));
        } else if (length > m_length) {
            CL_CONTAINER_RESIZE(m_items, sizeof(T) * static_cast<size_t>(length));
        }
        m_length = length;
    }

    int32_t GetLength() const { return m_length; }
    T* GetItem(int32_t index) const { return m_items + index; }
    T* Items() const { return m_items; }

private:
    int32_t m_length = 0;
    T* m_items = nullptr;
};

// Array of borrowed pointers whose empty (null) slots are reused by Add. It grows by the owner's step; the
// item array is allocated on the first Add.
template <typename T>
class cGROWABLE_ARRAY {
public:
    explicit cGROWABLE_ARRAY(int32_t capacity = 0, int32_t growStep = 1)
        : m_capacity(capacity > 0 ? capacity : 0), m_growStep(growStep > 0 ? growStep : 1) {}
    ~cGROWABLE_ARRAY() { Free(); }
    cGROWABLE_ARRAY(const cGROWABLE_ARRAY&) = delete;
    cGROWABLE_ARRAY& operator=(const cGROWABLE_ARRAY&) = delete;

    // Index of the slot now holding the item: the first null slot below the count, else a new one at the end.
    int32_t Add(T* item) {
        if (!m_items && m_capacity > 0) {
            m_items = static_cast<T**>(CL_CONTAINER_ALLOC(sizeof(T*) * static_cast<size_t>(m_capacity)));
        }
        for (int32_t index = 0; index < m_count; ++index) {
            if (!m_items[index]) {
                m_items[index] = item;
                return index;
            }
        }
        if (m_count == m_capacity) {
            m_capacity += m_growStep;
            CL_CONTAINER_RESIZE(m_items, sizeof(T*) * static_cast<size_t>(m_capacity));
        }
        m_items[m_count] = item;
        return m_count++;
    }

    // Frees the item array (not the items); count 0, capacity kept for the next Add.
    void Free() {
        MemoryManager::Free(m_items);
        m_items = nullptr;
        m_count = 0;
    }

    void SetGrowStep(int32_t growStep) { m_growStep = growStep > 0 ? growStep : 1; }
    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    T* GetItem(int32_t index) const { return m_items[index]; }
    void SetItem(int32_t index, T* item) { m_items[index] = item; }

private:
    int32_t m_capacity;
    int32_t m_count = 0;
    int32_t m_growStep;
    T** m_items = nullptr;
};
