// Damaged texts for every reader: refused without change, or read without leaving the text (a short text
// reads zeros for what it lacks); never a read outside the text or the storage (the sanitizer build
// watches), nor storage for far more records than the text could back.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "data/ds_fixtures.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_queue.h"
#include "data/ds_stack.h"

using namespace dstest;

namespace {

// One kind of container behind a common face: fill with sample content, write, read.
struct Reader {
    const char* name;
    std::function<std::string()> sample;  // a valid text with varied content
    std::function<bool(const char*, bool, std::string*)> read;  // result, and the text written after
};

// A container made by make (with some content), asked to read a text. A refused text must leave it
// as it was.
template <typename T>
std::function<bool(const char*, bool, std::string*)> ReadInto(std::function<T*()> make) {
    return [make](const char* text, bool legacy, std::string* after) {
        std::unique_ptr<T> container(make());
        const std::string before = Take(container->WriteToString());
        const bool taken = container->ReadFromString(text, legacy);
        *after = Take(container->WriteToString());
        if (!taken) {
            EXPECT_EQ(*after, before) << "a refused text changes nothing";
        }
        return taken;
    };
}

Val Nested() { return Array({R(1), S("two"), Array({I32(3), Array({})})}); }

void FillList(CDS_List* l) {
    const Val items[] = {R(1.5), S("text"), Nested(), U(), I64(9), Marked(2, kDsMarkMap)};
    for (const Val& v : items) l->Add(&v);
}

std::vector<Reader> Readers() {
    return {
        {"stack",
         [] {
             CDS_Stack s;
             Val a = S("a"), n = Nested(), r = R(-2);
             s.Push(&a), s.Push(&n), s.Push(&r);
             return Take(s.WriteToString());
         },
         ReadInto<CDS_Stack>([] {
             auto* s = new CDS_Stack;
             Val v = S("keep");
             s->Push(&v);
             return s;
         })},
        {"queue",
         [] {
             CDS_Queue q;
             Val a = S("a"), n = Nested();
             for (int i = 0; i < 3; i++) q.Enqueue(i ? &a : &n);
             q.Dequeue();
             return Take(q.WriteToString());
         },
         ReadInto<CDS_Queue>([] {
             auto* q = new CDS_Queue;
             Val v = S("keep");
             q->Enqueue(&v);
             return q;
         })},
        {"list",
         [] {
             CDS_List l;
             FillList(&l);
             return Take(l.WriteToString());
         },
         ReadInto<CDS_List>([] {
             auto* l = new CDS_List;
             Val v = S("keep");
             l->Add(&v);
             return l;
         })},
        {"priority",
         [] {
             CDS_Priority p;
             Val a = S("a"), n = Nested(), one = R(1), two = R(2);
             p.Add(&a, &one), p.Add(&n, &two);
             return Take(p.WriteToString());
         },
         ReadInto<CDS_Priority>([] {
             auto* p = new CDS_Priority;
             Val v = S("keep"), one = R(1);
             p->Add(&v, &one);
             return p;
         })},
        {"grid",
         [] {
             CDS_Grid g(2, 3);
             Val a = S("a"), n = Nested();
             g.SetCell(1, 2, &a), g.SetCell(0, 1, &n);
             return Take(g.WriteToString());
         },
         ReadInto<CDS_Grid>([] {
             auto* g = new CDS_Grid(1, 1);
             Val v = S("keep");
             g->SetCell(0, 0, &v);
             return g;
         })},
    };
}

bool ReadExact(const Reader& r, const std::string& text, bool legacy, std::string* after) {
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    memcpy(exact.get(), text.data(), text.size() + 1);
    return r.read(exact.get(), legacy, after);
}

struct DamageCase {
    const char* reader;
    const char* name;
    std::string text;
    bool taken;
};

std::string Hex32(uint32_t v) {
    char b[9];
    snprintf(b, sizeof b, "%02X%02X%02X%02X", v & 255, (v >> 8) & 255, (v >> 16) & 255, v >> 24);
    return b;
}

constexpr uint32_t kAllowanceOf8 = uint32_t(kDsBaseRecords + 8 * kDsRecordsPerByte);

TEST_F(DsTest, DamagedHeadersAreRefusedAndChangeNothing) {
    std::string deep = "2D010000" + Hex32(1);
    for (int i = 0; i < 1100; i++) deep += Hex32(2) + Hex32(1) + Hex32(1);
    const DamageCase cases[] = {
        {"list", "empty text", "", false},
        {"list", "another kind's id", "6500000000000000", false},
        {"list", "id alone reads count 0", "2D010000", true},
        {"list", "count larger than the bytes", "2D010000FFFFFF7F", false},
        {"list", "count just past the bytes reads zeros", "2D010000" + Hex32(2) + Hex32(5), true},
        {"list", "negative count", "2D010000FFFFFFFF", false},
        {"list", "array rows beyond the bytes", "2D010000" + Hex32(1) + Hex32(2) + Hex32(0x10000000), false},
        {"list", "array row of negative length", "2D010000" + Hex32(1) + Hex32(2) + Hex32(1) + Hex32(0xFFFFFFF0), false},
        {"list", "arrays nested too deep", deep, false},
        {"list", "not hex at all", "zzzzzzzzzzzzzzzz", false},
        {"list", "odd digit count", "2D010000000000000", true},
        {"list", "count of 1 without its record reads zeros", "2D01000001000000", true},
        // An 8-byte text may make 1,024 records and 4 for each of its bytes.
        {"list", "zero records just beyond the allowance", "2D010000" + Hex32(kAllowanceOf8 + 1), false},
        {"list", "zero records up to the allowance", "2D010000" + Hex32(kAllowanceOf8), true},
        {"list", "rows and a row length share the allowance",
         "2D010000" + Hex32(1) + Hex32(2) + Hex32(600) + Hex32(600), false},
        {"stack", "negative count", "65000000FFFFFFFF", false},
        {"queue", "head past tail", "C9000000" + Hex32(1) + Hex32(2) + Hex32(4), false},
        {"queue", "tail past capacity", "C9000000" + Hex32(5) + Hex32(0) + Hex32(4), false},
        {"queue", "negative head", "C9000000" + Hex32(0) + Hex32(0xFFFFFFFF) + Hex32(0), false},
        {"queue", "capacity beyond the bytes reads zeros", "C9000000" + Hex32(0) + Hex32(0) + Hex32(1000), true},
        {"queue", "capacity far beyond the bytes", "C9000000" + Hex32(0) + Hex32(0) + Hex32(0x7FFFFFFF), false},
        {"priority", "count of pairs beyond the bytes reads zeros", "F5010000" + Hex32(2) + Hex32(0) + Hex32(0), true},
        {"priority", "count of pairs far beyond the bytes", "F5010000" + Hex32(0x7FFFFFFF), false},
        {"priority", "negative count", "F5010000" + Hex32(0x80000000), false},
        {"grid", "negative width", "59020000" + Hex32(0xFFFFFFFF) + Hex32(1), false},
        {"grid", "cell count overflows int32", "59020000" + Hex32(65536) + Hex32(65536), false},
        {"grid", "cells beyond the bytes read zeros", "59020000" + Hex32(3) + Hex32(3), true},
        {"grid", "cells far beyond the bytes", "59020000" + Hex32(8192) + Hex32(8192), false},
        {"grid", "zero width, any height", "59020000" + Hex32(0) + Hex32(0x7FFFFFFF), true},
    };
    const std::vector<Reader> readers = Readers();
    for (const DamageCase& c : cases) {
        const Reader* r = nullptr;
        for (const Reader& candidate : readers) {
            if (std::string(candidate.name) == c.reader) r = &candidate;
        }
        ASSERT_TRUE(r) << c.reader;
        std::string after;
        EXPECT_EQ(ReadExact(*r, c.text, false, &after), c.taken) << c.reader << ": " << c.name;
    }
}

TEST_F(DsTest, EveryReaderSurvivesMutatedTexts) {
    std::mt19937 random(20261212);
    for (const Reader& r : Readers()) {
        const std::string valid = r.sample();
        std::string after;
        ASSERT_TRUE(ReadExact(r, valid, false, &after)) << r.name;
        EXPECT_EQ(after, valid) << r.name << " reads its own text back";
        // A damaged count can leave a container of up to the text's allowance of zero records, many times the
        // text; writing and reading one back took most of this test's time, and each further one repeats it.
        bool largeReadBack = false;
        for (int round = 0; round < 1500; round++) {
            std::string text = valid;
            const int damage = int(random() % 4);
            const size_t at = random() % (text.size() + 1);
            if (damage == 0) {
                text.resize(at);
            } else if (damage == 1 && !text.empty()) {
                text[at % text.size()] = "0123456789ABCDEFxF"[random() % 18];
            } else if (damage == 2) {
                text.insert(at, std::string(1 + random() % 8, "0F"[random() % 2]));
            } else if (!text.empty()) {
                // A word of the text replaced by a large or negative number.
                const size_t word = (at / 8) * 8;
                text.replace(word, std::min<size_t>(8, text.size() - word), Hex32(uint32_t(random())));
            }
            const bool legacy = random() % 5 == 0;
            if (ReadExact(r, text, legacy, &after)) {
                // Whatever was taken writes out and reads back the same (the first large text of a reader only).
                if (after.size() > 64 * 1024) {
                    if (largeReadBack) continue;
                    largeReadBack = true;
                }
                std::string again;
                ASSERT_TRUE(ReadExact(r, after, false, &again)) << r.name << " " << text;
                EXPECT_EQ(again, after) << r.name;
            }
        }
    }
}

TEST_F(DsTest, MapReaderSurvivesMutatedTexts) {
    CDS_Map source;
    const char* keys[] = {"alpha", "beta", "", "gamma delta"};
    for (int32_t i = 0; i < 4; i++) {
        Val k = S(keys[i]), v = i % 2 ? S("value") : R(i * 1.25);
        source.Add(&k, &v);
        Val rk = R(i + 0.5);
        source.Add(&rk, &k);
    }
    const std::string valid = Take(source.WriteToString());
    std::mt19937 random(7);
    const char alphabet[] = "0123456789ABCDEF:,:,0123";
    for (int round = 0; round < 3000; round++) {
        std::string text = valid;
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits && !text.empty(); e++) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0: text.resize(at); break;
            case 1: text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
            default: text.erase(at, 1 + random() % 3); break;
            }
        }
        std::unique_ptr<char[]> exact(new char[text.size() + 1]);
        memcpy(exact.get(), text.data(), text.size() + 1);
        CDS_Map map;
        EXPECT_TRUE(map.ReadFromString(exact.get()));
        CDS_Map again;
        again.ReadFromString(Take(map.WriteToString()).c_str());
        EXPECT_EQ(again.Size(), map.Size());
    }
}

// ---- hostile texts: what a text makes is bounded by its length ----

// What a read in a child process did: whether the text was taken, whether the container still writes the
// text it wrote before, and how far the peak resident size rose meanwhile.
struct ChildRead {
    bool taken = false;
    bool unchanged = false;
    int64_t peakGrowthKb = -1;
};

int64_t PeakResidentKb() {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    int64_t kb = -1;
    while (fgets(line, sizeof line, status)) {
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    }
    fclose(status);
    return kb;
}

template <typename T>
void ReadIn(T* container, const std::string& text, bool legacy, ChildRead* out) {
    const std::string before = Take(container->WriteToString());
    out->taken = container->ReadFromString(text.c_str(), legacy);
    out->unchanged = Take(container->WriteToString()) == before;
}

// The read runs in a forked child with the free heap handed back and the peak resident size reset
// beforehand, so the growth is what this read alone asked of the system. The same read runs once before the
// measured one and its memory is handed back too: the code pages it faults in (more of them on a loaded
// machine, where the kernel had dropped them) are not the read's growth.
ChildRead ReadInChild(const std::string& kind, const std::string& text, bool legacy) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        Val keep = S("keep"), one = R(1);
        auto read = [&](ChildRead* out) {
            if (kind == "list") {
                CDS_List l;
                l.Add(&keep);
                ReadIn(&l, text, legacy, out);
            } else if (kind == "stack") {
                CDS_Stack st;
                st.Push(&keep);
                ReadIn(&st, text, legacy, out);
            } else if (kind == "queue") {
                CDS_Queue q;
                q.Enqueue(&keep);
                ReadIn(&q, text, legacy, out);
            } else if (kind == "priority") {
                CDS_Priority p;
                p.Add(&keep, &one);
                ReadIn(&p, text, legacy, out);
            } else {
                CDS_Grid g(1, 1);
                g.SetCell(0, 0, &keep);
                ReadIn(&g, text, legacy, out);
            }
        };
        ChildRead out;
        read(&out);
        malloc_trim(0);
        if (FILE* reset = fopen("/proc/self/clear_refs", "w")) {
            fputs("5", reset);
            fclose(reset);
        }
        const int64_t start = PeakResidentKb();
        read(&out);
        const int64_t end = PeakResidentKb();
        out.peakGrowthKb = start < 0 || end < 0 ? -1 : end - start;
        const ssize_t written = write(channel[1], &out, sizeof out);
        _exit(written == sizeof out ? 0 : 1);
    }
    close(channel[1]);
    ChildRead out;
    const ssize_t got = child > 0 ? read(channel[0], &out, sizeof out) : 0;
    close(channel[0]);
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (got != sizeof out) out.peakGrowthKb = -2;
    return out;
}

// Arrays nested depth deep, each with rows rows whose first row holds rows values, the first of them the
// next array; padding zero bytes follow, so that the bytes left could back every single count.
std::string NestedRows(int depth, uint32_t rows, int padding) {
    std::string text = "2D010000" + Hex32(1);
    for (int i = 0; i < depth; i++) text += Hex32(2) + Hex32(rows) + Hex32(rows);
    text.append(size_t(padding) * 2, '0');
    return text;
}

TEST_F(DsTest, HostileTextsMakeNoMoreThanTheirLengthAllows) {
    const std::string kIssueText = "2D01000002\xff\xff\xff" "2\xff\xff\xff\xff\xff\xff\xff\xfb" "000000000000 0000D0003\xff\xff\xff\xff";
    struct HostileCase {
        const char* reader;
        const char* name;
        std::string text;
        bool legacy;
    };
    const HostileCase cases[] = {
        {"list", "48 characters asking for 131,074 records", kIssueText, false},
        {"list", "the same in the legacy form", kIssueText, true},
        {"list", "a million legacy records from 16 characters", "2D010000" + Hex32(1u << 20), true},
        {"list", "nested counts each backed by the bytes left", NestedRows(999, 4096, 16384), false},
        {"stack", "a million records from 16 characters", "65000000" + Hex32(1u << 20), false},
        {"queue", "a capacity of a million", "C9000000" + Hex32(0) + Hex32(0) + Hex32(1u << 20), false},
        {"priority", "two lists of half a million", "F5010000" + Hex32(1u << 19), true},
        {"grid", "1,024 by 1,024 cells", "59020000" + Hex32(1024) + Hex32(1024), false},
    };
    for (const HostileCase& c : cases) {
        const ChildRead r = ReadInChild(c.reader, c.text, c.legacy);
        ASSERT_GE(r.peakGrowthKb, 0) << c.reader << ": " << c.name << ": the child did not report";
        EXPECT_FALSE(r.taken) << c.reader << ": " << c.name;
        EXPECT_TRUE(r.unchanged) << c.reader << ": " << c.name;
        // What its length allows (a few 16-byte records for each of its bytes) with room for the allocator's own
        // costs, a sanitizer's red zones and quarantine among them.
        const int64_t limitKb = 4096 + static_cast<int64_t>(c.text.size()) * 64 / 1024;
        EXPECT_LT(r.peakGrowthKb, limitKb) << c.reader << ": " << c.name << " (" << c.text.size() << " characters)";
    }
}

}  // namespace
