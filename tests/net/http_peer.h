// The local HTTP server of the HTTP tests (http_peer.py) as a child process, and the pass that fires the
// pending requests' events keeping what each map held.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/async_requests.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "net/http_client.h"
#include "script/value.h"

namespace httptest {

// http_peer.py started with the arguments; it serves until its input closes.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& args = {}) {
        int input[2], output[2];
        // Close-on-exec, so later children (other peers, curl) do not hold this peer's input open.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(input[0], 0);
            dup2(output[1], 1);
            std::vector<std::string> all = {CL_PYTHON, "-S", std::string(CL_SOURCE_DIR) + "/tests/net/http_peer.py"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        m_input = input[1];
        std::string line;
        char c;
        while (read(output[0], &c, 1) == 1 && c != '\n') line += c;
        close(output[0]);
        port = line.empty() ? -1 : std::stoi(line);
    }
    ~Peer() {
        if (m_input >= 0) close(m_input);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    std::string Url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
    }

    int port = -1;

private:
    pid_t m_pid = -1;
    int m_input = -1;
};

// One fired event: its subtype, the map's entries as text (reals in %.17g), and the header map's entries
// while it still existed.
struct HttpEvent {
    int32_t subtype = 0;
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> headers;
    double Real(const char* key) const {
        auto found = values.find(key);
        return found == values.end() ? -12345 : std::stod(found->second);
    }
    std::string Text(const char* key) const {
        auto found = values.find(key);
        return found == values.end() ? "<absent>" : found->second;
    }
};

inline std::string EntryText(const RValue* value) {
    if (RValue_Kind(value) == VALUE_STRING) {
        const char* text = RValue_GetCString(value);
        return text ? text : "";
    }
    char number[64];
    snprintf(number, sizeof number, "%.17g", value->val.real);
    return number;
}

inline std::map<std::string, std::string> MapEntries(int32_t index) {
    std::map<std::string, std::string> out;
    CDS_MapIterator entries(DsMap_FromIndex(index));
    while (const SDsMapEntry* entry = entries.Next()) out[EntryText(&entry->key)] = EntryText(&entry->value);
    return out;
}

inline int32_t& AsyncLoad() {
    static int32_t asyncLoad = -1;
    return asyncLoad;
}

inline std::vector<HttpEvent>& Fired() {
    static std::vector<HttpEvent> events;
    return events;
}

inline void Record(int32_t subtype) {
    HttpEvent event;
    event.subtype = subtype;
    event.values = MapEntries(AsyncLoad());
    auto headers = event.values.find("response_headers");
    if (headers != event.values.end() && std::stod(headers->second) >= 0)
        event.headers = MapEntries(static_cast<int32_t>(std::stod(headers->second)));
    Fired().push_back(event);
}

// One step's asynchronous pass: the workers polled, then the list walked.
inline void Pass() {
    Http_PollThreads();
    Async_ProcessRequests(Record, &AsyncLoad());
}

// Runs passes a few milliseconds apart while any of the requests is still in the list.
inline void PassUntilGone(const std::vector<int32_t>& ids) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto anyLeft = [&] {
        for (int32_t id : ids) {
            if (Async_FindRequest(id)) return true;
        }
        return false;
    };
    while (anyLeft()) {
        Pass();
        if (std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "the requests did not complete";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The events of the requests started since request id `first`, once every one has left the list.
inline std::vector<HttpEvent> EventsOfRequestsSince(int32_t first) {
    std::vector<int32_t> ids;
    for (int32_t id = first; id < Async_NextRequestId(); ++id) ids.push_back(id);
    Fired().clear();
    PassUntilGone(ids);
    return Fired();
}

// The peer's address that serves these bytes, with a query ("key=secret") that logs must not show.
inline std::string BytesUrl(const Peer& peer, const std::string& bytes) {
    std::string hex;
    char pair[3];
    for (unsigned char c : bytes) {
        snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    return peer.Url("/bytes?key=secret&hex=" + hex);
}

// Runs passes (a few milliseconds apart) until every id has its completion event (any event whose
// "status" is not the progress status 1); the events in firing order, progress included.
inline std::vector<HttpEvent> RunUntilDone(const std::vector<int32_t>& ids) {
    Fired().clear();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        Pass();
        size_t done = 0;
        for (int32_t id : ids) {
            for (const HttpEvent& e : Fired()) {
                if (e.Real("id") == id && e.Real("status") != 1) {
                    ++done;
                    break;
                }
            }
        }
        if (done == ids.size()) break;
        if (std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "the requests did not complete";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Fired();
}

// The completion event of an id.
inline HttpEvent Completion(const std::vector<HttpEvent>& events, int32_t id) {
    for (const HttpEvent& e : events) {
        if (e.Real("id") == id && e.Real("status") != 1) return e;
    }
    ADD_FAILURE() << "no completion event for " << id;
    return {};
}

}  // namespace httptest
