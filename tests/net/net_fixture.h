// What the networking tests share: a fresh socket table with the networking and buffer families
// registered, a record of every networking event (its map and payload), polling until something
// happened, and Python peers on 127.0.0.1 that report what they saw.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_fixtures.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "net/net_state.h"
#include "net/network.h"
#include "net/slots.h"
#include "platform/timing.h"
#include "support/builtin_family.h"
#include "support/test_support.h"

namespace nettest {

using dstest::R;
using dstest::S;
using dstest::Show;
using dstest::Val;

// One networking event: its keys as Show gives them (with "map", the map's index, and "count", its
// number of keys), and the payload of a data event as hex.
struct Event {
    std::map<std::string, std::string> keys;
    std::string payload;
    std::string operator[](const std::string& key) const {
        auto it = keys.find(key);
        return it == keys.end() ? "absent" : it->second;
    }
};

inline std::vector<Event> s_events;
// Runs inside each event, after it was recorded (a handler's own actions).
inline void (*s_handler)(const Event& event) = nullptr;

inline void RecordEvent(int32_t mapIndex, int32_t) {
    Event e;
    CDS_Map* map = DsMap_FromIndex(mapIndex);
    for (const char* key : {"type", "id", "socket", "port", "ip", "buffer", "size", "succeeded"}) {
        Val k = S(key);
        if (SDsMapEntry* entry = map ? map->Find(&k) : nullptr) e.keys[key] = Show(&entry->value);
    }
    if (e["type"] == "3") {
        IBuffer* buffer = Buffer_Get(std::stoi(e["buffer"]));
        if (buffer) e.payload = cltest::ToHex(buffer->data, static_cast<size_t>(buffer->size));
    }
    e.keys["map"] = std::to_string(mapIndex);
    e.keys["count"] = std::to_string(map ? map->Size() : -1);
    s_events.push_back(e);
    if (s_handler) s_handler(s_events.back());
}

inline std::string Hex(const std::string& bytes) { return cltest::ToHex(bytes.data(), bytes.size()); }

class NetTest : public dstest::DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        Net_ResetState();
        int32_t id;
        if (!Code_Function_Find("network_create_socket", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kNetworking);
        if (!Code_Function_Find("buffer_create", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kBuffers);
        s_events.clear();
        s_handler = nullptr;
        g_NetSlots.fireNetworkingEvent = RecordEvent;
    }
    void TearDown() override {
        Net_ResetState();
        g_NetSlots = NetSlots{};
        s_handler = nullptr;
        DsTest::TearDown();
    }

    static Val Call(const char* name, std::vector<Val> args = {}) { return dstest::CallBuiltin(name, std::move(args)); }
    static double Num(const char* name, std::vector<Val> args = {}) { return Call(name, std::move(args)).v.val.real; }

    // A fixed buffer holding the bytes; its index.
    static int32_t Holding(const std::string& bytes) {
        const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), buffer_fixed, 1);
        memcpy(Buffer_Get(index)->data, bytes.data(), bytes.size());
        return index;
    }

    // Polls once per millisecond until the predicate holds or the time is over.
    template <typename Predicate>
    static bool PollUntil(Predicate done, int milliseconds = 5000) {
        const int64_t end = Timing_Microseconds() + int64_t{milliseconds} * 1000;
        while (Timing_Microseconds() < end) {
            Network_Poll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    static bool EventCount(size_t n, int milliseconds = 5000) {
        return PollUntil([n] { return s_events.size() >= n; }, milliseconds);
    }
    // Polls for a while, for checks that nothing happens.
    static void PollFor(int milliseconds) {
        PollUntil([] { return false; }, milliseconds);
    }
};

// A Python program run beside the test: it prints lines the test reads as they come (the first is
// usually its port), and ends by itself.
class PythonPeer {
public:
    explicit PythonPeer(const std::string& program, const std::vector<std::string>& args = {}) {
        std::string command = cltest::PythonCommand() + "-u -c " + cltest::ShellQuote(kPrelude + program);
        for (const std::string& a : args) command += " " + cltest::ShellQuote(a);
        m_pipe = popen(command.c_str(), "r");
    }
    ~PythonPeer() { Finish(); }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    std::string Line() {
        char line[65536];
        if (!m_pipe || !fgets(line, sizeof line, m_pipe)) return "";
        std::string s = line;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    int Port() { return std::stoi(Line()); }
    // The rest of its output once it ended.
    std::string Finish() {
        if (!m_pipe) return m_rest;
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, m_pipe)) > 0) m_rest.append(chunk, n);
        pclose(m_pipe);
        m_pipe = nullptr;
        return m_rest;
    }

private:
    // What every peer may use: little-endian words, the JAMCRC, and a deadline on every socket.
    static constexpr const char* kPrelude =
        "import socket, struct, sys, time, zlib\n"
        "socket.setdefaulttimeout(10)\n"
        "def u32(*w): return struct.pack('<%dI' % len(w), *w)\n"
        "def jam(b): return zlib.crc32(b) ^ 0xFFFFFFFF\n"
        "def frame(p): return u32(0xDEADC0DE, 12, len(p)) + p\n"
        "def recv_exactly(s, n):\n"
        "    b = b''\n"
        "    while len(b) < n:\n"
        "        c = s.recv(n - len(b))\n"
        "        if not c: break\n"
        "        b += c\n"
        "    return b\n";
    FILE* m_pipe = nullptr;
    std::string m_rest;
};

}  // namespace nettest
