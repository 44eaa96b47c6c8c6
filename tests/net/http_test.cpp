// The HTTP client and built-ins against local Python servers: answers compared with curl's, headers,
// bodies sent, redirects, TLS with a certificate of our own, the eight workers and the waiting requests,
// progress events, downloads into the save area and into buffers, and failures reported through events.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_services.h"
#include "data/file_fixtures.h"
#include "http_peer.h"
#include "net/builtins_http.h"
#include "net/http_client.h"
#include "net/net_state.h"
#include "platform/memory.h"
#include "support/capture_console.h"
#include "support/free_port.h"
#include "support/game_folders.h"
#include "support/test_support.h"

using dstest::R;
using dstest::S;
using dstest::Val;
using httptest::Completion;
using httptest::HttpEvent;
using httptest::Peer;
using httptest::RunUntilDone;

namespace {

std::string Letters(size_t n) {
    const std::string block = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    while (out.size() < n) out += block;
    return out.substr(0, n);
}

class Http : public filetest::FileTest {
protected:
    static void SetUpTestSuite() {
        s_certs = std::make_unique<cltest::TempDir>();
        const std::string cert = *s_certs / "cert.pem", key = *s_certs / "key.pem";
        int status = -1;
        cltest::RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " 2>/dev/null",
                           &status);
        ASSERT_EQ(status, 0);
        s_peer = std::make_unique<Peer>();
        s_tls = std::make_unique<Peer>(std::vector<std::string>{"--tls", cert, key});
        ASSERT_GT(s_peer->port, 0);
        ASSERT_GT(s_tls->port, 0);
    }
    static void TearDownTestSuite() {
        s_peer.reset();
        s_tls.reset();
        s_certs.reset();
    }
    void TearDown() override {
        Http_StopAll();
        FileTest::TearDown();
    }

    static std::string CaFile() { return *s_certs / "cert.pem"; }
    static std::string Url(const std::string& path) { return s_peer->Url(path); }
    static int32_t Get(const std::string& url) { return static_cast<int32_t>(Real(F_HttpGet, {S(url.c_str())})); }

    // What curl makes of the address: the status of the last answer and the body.
    static std::pair<std::string, std::string> Curl(const std::string& url, const std::string& options = "") {
        cltest::TempDir dir;
        const std::string body = dir / "body";
        const std::string code =
            cltest::RunCommand("curl -s -L " + options + " -o " + body + " -w '%{http_code}' '" + url + "'");
        return {code, std::filesystem::exists(body) ? cltest::ReadFile(body) : ""};
    }

    static inline std::unique_ptr<cltest::TempDir> s_certs;
    static inline std::unique_ptr<Peer> s_peer;
    static inline std::unique_ptr<Peer> s_tls;
};

TEST_F(Http, AnswersMatchCurlOnTheSameAddresses) {
    struct Case {
        const char* path;
        double status;  // 0: some answer arrived, -1: none
    };
    const Case cases[] = {
        {"/plain", 0},
        {"/chunked", 0},
        {"/nolength?n=200000", 0},
        {"/length?n=70000", 0},
        {"/redirect", 0},
        {"/status?code=404", 0},
        {"/empty", -1},
    };
    std::vector<int32_t> ids;
    for (const Case& c : cases) ids.push_back(Get(Url(c.path)));
    const std::vector<HttpEvent> events = RunUntilDone(ids);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        const HttpEvent e = Completion(events, ids[i]);
        const auto [code, body] = Curl(Url(cases[i].path));
        EXPECT_EQ(e.subtype, 62);
        EXPECT_EQ(e.Text("url"), Url(cases[i].path));
        EXPECT_EQ(e.Real("http_status"), std::stod(code));
        EXPECT_EQ(e.Text("result"), body);
        EXPECT_EQ(e.Real("status"), cases[i].status);
    }
    // The known answers, so that curl and the client cannot agree on a wrong one.
    EXPECT_EQ(Completion(events, ids[1]).Text("result"), "first,second,third");
    EXPECT_EQ(Completion(events, ids[2]).Text("result"), Letters(200000));
    EXPECT_EQ(Completion(events, ids[4]).Text("result"), "hello world");
    EXPECT_EQ(Completion(events, ids[6]).Real("http_status"), 204);
}

TEST_F(Http, IdsComeFromTheSharedCounterAndBadAddressesStartNothing) {
    const int32_t first = Get(Url("/plain"));
    EXPECT_EQ(Get(Url("/plain")), first + 1);
    for (const char* url : {"ftp://127.0.0.1/", "HTTP://127.0.0.1/", "Https://127.0.0.1/", "", "127.0.0.1/plain"}) {
        EXPECT_EQ(Real(F_HttpGet, {S(url)}), -1) << url;
        EXPECT_EQ(Real(F_HttpPostString, {S(url), S("x")}), -1) << url;
        EXPECT_EQ(Real(F_HttpGetFile, {S(url), S("f.txt")}), -1) << url;
        EXPECT_EQ(Real(F_HttpRequest, {S(url), S("GET"), R(-1), S("")}), -1) << url;
    }
    const std::vector<HttpEvent> events = RunUntilDone({first, first + 1});
    for (const HttpEvent& e : events) EXPECT_TRUE(e.Real("id") == first || e.Real("id") == first + 1);
    EXPECT_EQ(Async_NextRequestId(), first + 2);
}

TEST_F(Http, ResponseHeadersKeepTheFirstOfARepeatedNameAndOnlyTheLastAnswers) {
    const int32_t repeat = Get(Url("/repeat"));
    const int32_t redirect = Get(Url("/redirect"));
    const std::vector<HttpEvent> events = RunUntilDone({repeat, redirect});
    const HttpEvent r = Completion(events, repeat);
    EXPECT_EQ(r.headers.at("X-Twice"), "first");
    EXPECT_EQ(r.headers.at("Content-Length"), "5");
    EXPECT_EQ(r.headers.count("HTTP/1.1 200 OK"), 0u);
    const HttpEvent d = Completion(events, redirect);
    EXPECT_EQ(d.headers.at("Content-Type"), "text/plain");
    EXPECT_EQ(d.headers.count("Location"), 0u);
}

TEST_F(Http, BodiesReachTheServerAsSent) {
    const int32_t post = static_cast<int32_t>(Real(F_HttpPostString, {S(Url("/echo").c_str()), S("a=1&b=2")}));
    const int32_t emptyPost = static_cast<int32_t>(Real(F_HttpPostString, {S(Url("/echo").c_str()), S("")}));

    const int32_t headers = DsMap_Create();
    DsMap_AddString(headers, "X-Extra", "e");
    DsMap_AddString(headers, "Content-Length", "99");  // the length sent is the body's own
    const int32_t put = static_cast<int32_t>(Real(F_HttpRequest, {S(Url("/echo").c_str()), S("PUT"), R(headers), S("abc")}));

    // A line break in a value would have added a header line of its own: the entry is left out.
    const int32_t injected = DsMap_Create();
    DsMap_AddString(injected, "X-Extra", "a\r\nX-Injected: 1");
    const int32_t plain = static_cast<int32_t>(Real(F_HttpRequest, {S(Url("/echo").c_str()), S("DELETE"), R(injected), S("")}));

    // Ten bytes written into a buffer and a header that claims them.
    const int32_t buffer = Buffer_Create(16, buffer_fixed, 1);
    const char bytes[] = "0123456789";
    Buffer_Get(buffer)->WriteBytes(bytes, 1, 10);
    const int32_t lengthMap = DsMap_Create();
    DsMap_AddString(lengthMap, "Content-Length", "10");
    const int32_t fromBuffer = static_cast<int32_t>(Real(F_HttpRequest, {S(Url("/echo").c_str()), S("POST"), R(lengthMap), R(buffer)}));
    // A claim past the buffer's end sends the whole buffer and no more.
    const int32_t lying = DsMap_Create();
    DsMap_AddString(lying, "Content-Length", "100000");
    const int32_t clamped = static_cast<int32_t>(Real(F_HttpRequest, {S(Url("/echo").c_str()), S("POST"), R(lying), R(buffer)}));
    // A POST redirected with 303 is fetched again with GET.
    const int32_t seeOther = static_cast<int32_t>(Real(F_HttpPostString, {S(Url("/redirect303").c_str()), S("x=1")}));

    const std::vector<HttpEvent> events = RunUntilDone({post, emptyPost, put, plain, fromBuffer, clamped, seeOther});
    EXPECT_EQ(Completion(events, post).Text("result"), "POST|application/x-www-form-urlencoded|7|-|a=1&b=2");
    EXPECT_EQ(Completion(events, emptyPost).Text("result"), "POST|application/x-www-form-urlencoded|0|-|");
    EXPECT_EQ(Completion(events, put).Text("result"), "PUT|-|3|e|abc");
    EXPECT_EQ(Completion(events, plain).Text("result"), "DELETE|-|-|-|");
    EXPECT_EQ(Completion(events, fromBuffer).Text("result"), "POST|-|10|-|0123456789");
    EXPECT_EQ(Completion(events, clamped).Text("result").substr(0, 11), "POST|-|16|-");
    // (The form type the POST carried may go along; the body does not.)
    const std::string again = Completion(events, seeOther).Text("result");
    EXPECT_EQ(again.substr(0, 4), "GET|");
    EXPECT_EQ(again.substr(again.size() - 5), "|-|-|");
    for (int32_t map : {headers, injected, lengthMap, lying}) DsMap_Destroy(map);
    Buffer_Delete(buffer);
}

// The Accept line each kind of request carries: a GET names no accepted types (none, unless the caller's
// headers give one); POST and the other methods accept anything.
TEST_F(Http, OnlyRequestsOtherThanGetCarryTheAcceptLineOfAnyType) {
    const int32_t acceptMap = DsMap_Create();
    DsMap_AddString(acceptMap, "Accept", "text/plain");
    const std::string url = Url("/headers");
    struct Case {
        const char* what;
        int32_t id;
        const char* accept;  // the Accept line's value; null: no such line
    };
    const Case cases[] = {
        {"http_get", Get(url), nullptr},
        {"http_post_string", static_cast<int32_t>(Real(F_HttpPostString, {S(url.c_str()), S("a=1")})), "*/*"},
        {"http_request GET", static_cast<int32_t>(Real(F_HttpRequest, {S(url.c_str()), S("GET"), R(-1), S("")})), nullptr},
        {"http_request GET with its own Accept",
         static_cast<int32_t>(Real(F_HttpRequest, {S(url.c_str()), S("GET"), R(acceptMap), S("")})), "text/plain"},
        {"http_request POST", static_cast<int32_t>(Real(F_HttpRequest, {S(url.c_str()), S("POST"), R(-1), S("x")})), "*/*"},
        {"http_request PUT", static_cast<int32_t>(Real(F_HttpRequest, {S(url.c_str()), S("PUT"), R(-1), S("x")})), "*/*"},
    };
    std::vector<int32_t> ids;
    for (const Case& c : cases) ids.push_back(c.id);
    const std::vector<HttpEvent> events = RunUntilDone(ids);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lines = Completion(events, c.id).Text("result");
        ASSERT_NE(lines.find("Host: "), std::string::npos) << lines;  // the server's listing arrived
        const size_t at = lines.find("\nAccept: ");
        if (!c.accept) {
            EXPECT_EQ(lines.find("Accept"), std::string::npos) << lines;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << lines;
        EXPECT_EQ(lines.substr(at + 9, lines.find('\n', at + 1) - at - 9), c.accept) << lines;
    }
    DsMap_Destroy(acceptMap);
}

TEST_F(Http, AnAnswerGoesIntoAnEmptyBufferAtItsPosition) {
    const int32_t grow = Buffer_Create(1, buffer_grow, 1);
    const int32_t fixed = Buffer_Create(4, buffer_fixed, 1);
    const int32_t intoGrow = static_cast<int32_t>(Real(F_HttpRequest, {S(Url("/plain").c_str()), S("GET"), R(-1), R(grow)}));
    const int32_t intoFixed = static_cast<int32_t>(Real(F_HttpRequest, {S(Url("/plain").c_str()), S("GET"), R(-1), R(fixed)}));
    const std::vector<HttpEvent> events = RunUntilDone({intoGrow, intoFixed});
    const HttpEvent g = Completion(events, intoGrow);
    EXPECT_EQ(g.Real("result"), 11);
    EXPECT_EQ(g.Real("contentLength"), 11);
    EXPECT_EQ(g.Real("sizeDownloaded"), 11);
    EXPECT_EQ(g.Real("status"), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(grow)->data), 11), "hello world");
    // A fixed buffer keeps what fits.
    EXPECT_EQ(Completion(events, intoFixed).Real("result"), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(fixed)->data), 4), "hell");
    Buffer_Delete(grow);
    Buffer_Delete(fixed);
}

// An empty text is a body of no bytes, never the number 0 naming a buffer: the answer comes as text and
// buffer 0 is left as it was.
TEST_F(Http, AnEmptyTextBodyLeavesBufferZeroAlone) {
    const int32_t buffer = Buffer_Create(1, buffer_grow, 1);
    ASSERT_EQ(buffer, 0);
    struct Case {
        const char* method;
        const char* answer;
    };
    const Case cases[] = {{"GET", "GET|-|-|-|"}, {"DELETE", "DELETE|-|-|-|"}};
    std::vector<int32_t> ids;
    for (const Case& c : cases)
        ids.push_back(static_cast<int32_t>(Real(F_HttpRequest, {S(Url("/echo").c_str()), S(c.method), R(-1), S("")})));
    const std::vector<HttpEvent> events = RunUntilDone(ids);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].method);
        const HttpEvent e = Completion(events, ids[i]);
        EXPECT_EQ(e.Text("result"), cases[i].answer);
        EXPECT_EQ(e.Real("status"), 0);
    }
    EXPECT_EQ(Buffer_Get(buffer)->position, 0);
    Buffer_Delete(buffer);
}

// What a context held when its answer was handed over.
struct Seen {
    int32_t dataSize = 0, dataLength = 0, contentLength = 0, status = 0;
    bool failed = false;
};
Seen s_seen;
std::string s_seenBody;

int Inspect(HTTP_REQ_CONTEXT* context, void*, int*) {
    s_seen = {context->dataSize, context->dataLength, context->contentLength, context->httpStatus,
              Http_AsRequest(context)->errorText != nullptr};
    s_seenBody.clear();
    if (context->data && context->dataLength > 0)
        s_seenBody.assign(reinterpret_cast<const char*>(context->data), static_cast<size_t>(context->dataLength));
    return 0;  // no event
}

// The block starts at 131072 bytes and grows by half again, or at once to an announced length as long as that
// stays within 64 MiB; whatever the block's size, the answer handed on is exactly the bytes that arrived.
TEST_F(Http, TheResultBlockTakesTheAnnouncedLengthUpToACap) {
    constexpr int32_t kCap = 64 << 20;
    struct Case {
        std::string path;
        Seen expected;
        double eventStatus;      // the completion event's "status"
        const char* body = "";  // the answer, when it is not the peer's letters
    };
    const Case cases[] = {
        // 131072 -> 196608 -> 294912 as 200,000 bytes arrive without a declared length.
        {"/nolength?n=200000", {294912, 200000, -1, 200, false}, 0},
        {"/chunked?n=200000", {294912, 200000, -1, 200, false}, 0},
        {"/length?n=1000000", {1000000, 1000000, 1000000, 200, false}, 0},
        // The server announces more than it sends: the block is the announced size, the answer what came.
        {"/short?n=300000&claim=1000000", {1000000, 300000, 1000000, 200, true}, -1},
        // A gigabyte announced: five bytes fit the first block; more reserve no further than the cap.
        {"/lie", {131072, 5, 1000000000, 200, true}, -1, "short"},
        {"/short?n=200000&claim=1000000000", {kCap, 200000, 1000000000, 200, true}, -1},
        // Beyond the cap the block grows by half again.
        {"/length?n=" + std::to_string(kCap + 1), {kCap / 2 * 3, kCap + 1, kCap + 1, 200, false}, 0},
    };
    cltest::DebugConsoleCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        s_seen = {};
        const int32_t id = Async_NextRequestId();
        Http_Get(Url(c.path).c_str(), Inspect, nullptr, nullptr);
        httptest::PassUntilGone({id});
        EXPECT_EQ(s_seen.dataSize, c.expected.dataSize);
        EXPECT_EQ(s_seen.dataLength, c.expected.dataLength);
        EXPECT_EQ(s_seen.contentLength, c.expected.contentLength);
        EXPECT_EQ(s_seen.status, c.expected.status);
        EXPECT_EQ(s_seen.failed, c.expected.failed);
        const std::string body = *c.body ? c.body : Letters(static_cast<size_t>(c.expected.dataLength));
        EXPECT_TRUE(s_seenBody == body);
        if (c.expected.dataLength > kCap) continue;  // the event's copy of 64 MiB adds nothing
        // What a game sees of the same answer.
        const int32_t eventId = Get(Url(c.path));
        const HttpEvent e = Completion(RunUntilDone({eventId}), eventId);
        EXPECT_EQ(e.Text("result"), body);
        EXPECT_EQ(e.Real("http_status"), 200);
        EXPECT_EQ(e.Real("status"), c.eventStatus);
    }
    EXPECT_NE(log.text.find("HttpError:InternetReadFile: "), std::string::npos) << log.text;
}

// A large answer's block is kept when its request ends and serves a request started before the next idle
// pass. It holds the earlier answer's bytes (an echo of "z"s behind the echo's own prefix, so no offset reads
// as the peer's letters): each answer handed on must be exactly its own bytes, the start that arrived before
// the block was taken and no tail of the earlier answer. An idle pass gives the block back.
TEST_F(Http, ALargeAnswersBlockServesTheNextAnswerAndGoesWhenIdle) {
    constexpr int32_t kEarlier = 9 << 20;
    constexpr int32_t kCap = 64 << 20;
    struct Case {
        std::string path;
        int32_t length;       // the bytes handed on: the peer's letters
        bool failed;
        bool asEvent = true;  // also fetched by http_get, to compare the game's text
    };
    const Case cases[] = {
        {"/length?n=300000", 300000, false},
        {"/chunked?n=300000", 300000, false},
        {"/nolength?n=300000", 300000, false},
        // Announced above and below what is sent.
        {"/short?n=300000&claim=1000000", 300000, true},
        {"/short?n=400000&claim=300000", 300000, false},
        // Larger than the kept block and beyond the cap: the block grows on from it.
        {"/length?n=" + std::to_string(kCap + 1), kCap + 1, false, false},
    };
    const std::string earlierBody(kEarlier, 'z');
    const int32_t before = MemoryManager::LiveBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (bool asEvent : {false, true}) {
            if (asEvent && !c.asEvent) continue;
            s_seen = {};
            const int32_t earlier = Async_NextRequestId();
            Http_Post(Url("/echo").c_str(), earlierBody.c_str(), Inspect, nullptr, nullptr);
            httptest::PassUntilGone({earlier});
            ASSERT_GT(s_seen.dataLength, kEarlier);
            ASSERT_EQ(g_Net.http.count, 0);
            // Started with no idle pass since the earlier request ended.
            const std::string expected = Letters(static_cast<size_t>(c.length));
            if (asEvent) {
                const int32_t id = Get(Url(c.path));
                const HttpEvent e = Completion(RunUntilDone({id}), id);
                EXPECT_TRUE(e.Text("result") == expected);
                EXPECT_EQ(e.Real("status"), c.failed ? -1 : 0);
            } else {
                s_seen = {};
                const int32_t id = Async_NextRequestId();
                Http_Get(Url(c.path).c_str(), Inspect, nullptr, nullptr);
                httptest::PassUntilGone({id});
                EXPECT_EQ(s_seen.dataLength, c.length);
                EXPECT_GE(s_seen.dataSize, c.length);
                EXPECT_EQ(s_seen.failed, c.failed);
                EXPECT_TRUE(s_seenBody == expected);
            }
            httptest::Pass();
            EXPECT_LT(MemoryManager::LiveBytes() - before, kEarlier / 2);
        }
    }
}

TEST_F(Http, FailuresStillAnswerThroughTheirEvents) {
    cltest::DebugConsoleCapture log;
    const std::string refused = "http://127.0.0.1:" + std::to_string(cltest::FreePort()) + "/plain";
    const int32_t get = Get(refused);
    // A method that is not one word would rewrite the request line: refused, and reported.
    const int32_t badMethod = static_cast<int32_t>(
        Real(F_HttpRequest, {S(Url("/echo").c_str()), S("GET /other HTTP/1.1\r\nX:"), R(-1), S("")}));
    const std::vector<HttpEvent> events = RunUntilDone({get, badMethod});
    for (int32_t id : {get, badMethod}) {
        const HttpEvent e = Completion(events, id);
        EXPECT_EQ(e.Real("status"), -1);
        EXPECT_EQ(e.Real("http_status"), 0);
        EXPECT_EQ(e.Text("result"), "");
        EXPECT_EQ(e.Real("response_headers"), -1);
    }
    EXPECT_NE(log.text.find("HttpError:HttpSendRequest: "), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("HttpError:HttpOpenRequest: "), std::string::npos) << log.text;
}

TEST_F(Http, TlsTrustsOnlyTheCertificateItWasGiven) {
    const std::string url = s_tls->Url("/plain", "https");
    int32_t trusted, untrusted;
    {
        cltest::ScopedEnv ca(kHttpCaFileVariable, CaFile().c_str());
        trusted = Get(url);
    }
    {
        cltest::ScopedEnv ca(kHttpCaFileVariable, nullptr);  // the system store knows nothing of it
        untrusted = Get(url);
    }
    cltest::DebugConsoleCapture log;
    const std::vector<HttpEvent> events = RunUntilDone({trusted, untrusted});
    const auto [code, body] = Curl(url, "--cacert " + CaFile());
    EXPECT_EQ(Completion(events, trusted).Real("status"), 0);
    EXPECT_EQ(Completion(events, trusted).Real("http_status"), std::stod(code));
    EXPECT_EQ(Completion(events, trusted).Text("result"), body);
    EXPECT_EQ(body, "hello world");
    EXPECT_EQ(Completion(events, untrusted).Real("status"), -1);
    EXPECT_NE(log.text.find("HttpError:HttpSendRequest: "), std::string::npos);
}

TEST_F(Http, PlainAddressesOnPort443GoOverTls) {
    Peer secure({"--port", "443", "--tls", CaFile(), *s_certs / "key.pem"});
    if (secure.port != 443) GTEST_SKIP() << "port 443 is not free to bind here";
    cltest::ScopedEnv ca(kHttpCaFileVariable, CaFile().c_str());
    const int32_t id = Get("http://127.0.0.1:443/plain");
    const HttpEvent e = Completion(RunUntilDone({id}), id);
    EXPECT_EQ(e.Real("status"), 0);
    EXPECT_EQ(e.Text("result"), "hello world");
}

TEST_F(Http, NineRequestsRunEightAtATimeAndTheOldestWaitingStartsFirst) {
    // The first answers at once; the others hold their workers a while.
    std::vector<int32_t> ids = {Get(Url("/plain"))};
    for (int i = 0; i < 9; ++i) ids.push_back(Get(Url("/wait?ms=2500")));
    EXPECT_EQ(g_Net.http.count, 8);
    EXPECT_EQ(Async_FindRequest(ids[8])->state, kHttpStateWaitGet);
    EXPECT_EQ(Async_FindRequest(ids[9])->state, kHttpStateWaitGet);
    // Until the first request's worker is reaped both wait; then the older one starts, the newer waits on.
    httptest::PassUntilGone({ids[0]});
    EXPECT_NE(Async_FindRequest(ids[8])->state, kHttpStateWaitGet);
    EXPECT_EQ(Async_FindRequest(ids[9])->state, kHttpStateWaitGet);
    const std::vector<int32_t> rest(ids.begin() + 1, ids.end());
    const std::vector<HttpEvent> events = RunUntilDone(rest);
    for (int32_t id : rest) EXPECT_EQ(Completion(events, id).Text("result"), "waited");
    EXPECT_EQ(g_Net.http.count, 0);
}

TEST_F(Http, AWorkerFreedFromAFullTableTakesTheWaitingRequestWithinTheSamePoll) {
    // Nine quick requests: eight workers and one waiting. Once all eight have ended, one poll reaps slot 0 and
    // starts the waiting request in the last slot, which the reaping of slot 1 moves forward (to be looked at
    // next time); slots 2 and 3 take the workers of slots 6 and 5, and slot 4 is reaped where it stands. The
    // pass fires the five it completed, newest first.
    std::vector<int32_t> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(Get(Url("/plain")));
    ASSERT_EQ(g_Net.http.count, 8);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int32_t slot = 0; slot < 8; ++slot) {
        while (!Http_WorkerEnded(slot) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(Http_WorkerEnded(slot)) << "worker " << slot << " did not end";
    }
    httptest::Fired().clear();
    httptest::Pass();
    std::vector<double> fired;
    for (const HttpEvent& e : httptest::Fired()) fired.push_back(e.Real("id"));
    EXPECT_EQ(fired, (std::vector<double>{double(ids[4]), double(ids[3]), double(ids[2]), double(ids[1]),
                                          double(ids[0])}));
    EXPECT_EQ(g_Net.http.count, 4);
    EXPECT_NE(Async_FindRequest(ids[8])->state, kHttpStateWaitGet);
    const std::vector<HttpEvent> events = RunUntilDone({ids[5], ids[6], ids[7], ids[8]});
    for (int32_t id : {ids[5], ids[6], ids[7], ids[8]}) EXPECT_EQ(Completion(events, id).Text("result"), "hello world");
}

TEST_F(Http, ATransferReportsProgressInEveryPassUntilItCompletes) {
    const int32_t id = Get(Url("/slow?n=100000"));
    const std::vector<HttpEvent> events = RunUntilDone({id});
    double last = -1;
    int progress = 0;
    for (const HttpEvent& e : events) {
        if (e.Real("status") != 1) continue;
        ++progress;
        EXPECT_EQ(e.Real("id"), id);
        EXPECT_EQ(e.Real("contentLength"), 100000);
        EXPECT_GE(e.Real("sizeDownloaded"), last);
        last = e.Real("sizeDownloaded");
    }
    EXPECT_GT(progress, 1);
    EXPECT_EQ(events.back().Real("status"), 0);
    EXPECT_EQ(events.back().Text("result"), Letters(100000));
}

TEST_F(Http, DownloadsToFilesGoIntoTheSaveArea) {
    cltest::WriteFile(save + "kept.txt", "old");
    const int32_t file = static_cast<int32_t>(Real(F_HttpGetFile, {S(Url("/plain").c_str()), S("sub/got.txt")}));
    const int32_t empty = static_cast<int32_t>(Real(F_HttpGetFile, {S(Url("/empty").c_str()), S("empty.txt")}));
    const std::string refused = "http://127.0.0.1:" + std::to_string(cltest::FreePort()) + "/plain";
    const int32_t failed = static_cast<int32_t>(Real(F_HttpGetFile, {S(refused.c_str()), S("kept.txt")}));
    const int32_t outside = static_cast<int32_t>(Real(F_HttpGetFile, {S(Url("/plain").c_str()), S("../../escape.txt")}));
    // The folders of the name are made when the download starts, whatever the transfer does afterwards.
    const int32_t early = static_cast<int32_t>(Real(F_HttpGetFile, {S(refused.c_str()), S("made/early/x.txt")}));
    EXPECT_TRUE(std::filesystem::is_directory(save + "made/early"));
    const std::vector<HttpEvent> events = RunUntilDone({file, empty, failed, outside, early});
    EXPECT_EQ(Completion(events, early).Real("status"), -1);
    EXPECT_TRUE(std::filesystem::is_directory(save + "made/early"));
    EXPECT_FALSE(Exists(save + "made/early/x.txt"));
    EXPECT_EQ(Completion(events, file).Real("status"), 0);
    EXPECT_EQ(Completion(events, file).Text("result"), save + "sub/got.txt");
    EXPECT_EQ(cltest::ReadFile(save + "sub/got.txt"), "hello world");
    EXPECT_EQ(Completion(events, empty).Real("status"), 0);
    EXPECT_EQ(Completion(events, empty).Real("http_status"), 204);
    EXPECT_TRUE(Exists(save + "empty.txt"));
    EXPECT_EQ(cltest::ReadFile(save + "empty.txt"), "");
    // A failed transfer leaves the file as it was.
    EXPECT_EQ(Completion(events, failed).Real("status"), -1);
    EXPECT_EQ(cltest::ReadFile(save + "kept.txt"), "old");
    // A downloaded file carries the written-file mark (native code never loads from it); the old file the
    // failed transfer left was not written by the game and carries none.
    for (const char* name : {"sub/got.txt", "empty.txt"})
        EXPECT_GE(getxattr((save + name).c_str(), "user.craftloom.written", nullptr, 0), 0) << name;
    EXPECT_LT(getxattr((save + "kept.txt").c_str(), "user.craftloom.written", nullptr, 0), 0);
    // ".." stays inside the save area.
    EXPECT_FALSE(Exists(root + "/xdg/escape.txt"));
    EXPECT_FALSE(Exists(root + "/escape.txt"));
}

// Unnamed files held open: the files of downloads under way.
int UnnamedFilesOpen() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        count += !error && target.find(" (deleted)") != std::string::npos;
    }
    return count;
}

// A download into a file replaces the old file only once the whole answer has come: while it arrives and
// after a transfer that fails part-way the old file is there as it was, and no other name appears beside it.
// The new file keeps the old one's permissions and holds only the last answer's body (not a redirect's).
TEST_F(Http, DownloadsReplaceTheOldFileOnlyWithTheWholeAnswer) {
    struct Case {
        std::string path;
        double status;     // of the completion event
        std::string file;  // the file's bytes afterwards
    };
    const Case cases[] = {
        {"/chunked?n=300000", 0, Letters(300000)},
        {"/nolength?n=300000", 0, Letters(300000)},
        {"/length?n=70000", 0, Letters(70000)},
        {"/status?code=404", 0, "status 404"},
        {"/redirect", 0, "hello world"},
        {"/short?n=300000&claim=1000000", -1, "old"},
    };
    std::vector<int32_t> ids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "got" + std::to_string(i) + ".bin";
        cltest::WriteFile(save + name, "old");
        chmod((save + name).c_str(), 0640);
        ids.push_back(static_cast<int32_t>(Real(F_HttpGetFile, {S(Url(cases[i].path).c_str()), S(name.c_str())})));
    }
    const std::vector<HttpEvent> events = RunUntilDone(ids);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        const std::string name = "got" + std::to_string(i) + ".bin";
        EXPECT_EQ(Completion(events, ids[i]).Real("status"), cases[i].status);
        EXPECT_TRUE(cltest::ReadFile(save + name) == cases[i].file);
        struct stat st;
        ASSERT_EQ(stat((save + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }

    // Part-way through a slow answer the old file is still whole; what has come lies in a file of no name.
    cltest::WriteFile(save + "slow.bin", "old");
    const int unnamed = UnnamedFilesOpen();
    const auto slow = static_cast<int32_t>(Real(F_HttpGetFile, {S(Url("/slow?n=100000").c_str()), S("slow.bin")}));
    httptest::Fired().clear();
    bool seenPart = false;
    while (!seenPart && Async_FindRequest(slow)) {
        httptest::Pass();
        for (const HttpEvent& e : httptest::Fired()) {
            if (e.Real("status") != 1 || e.Real("sizeDownloaded") <= 0 || e.Real("sizeDownloaded") >= 100000) continue;
            seenPart = true;
            EXPECT_EQ(cltest::ReadFile(save + "slow.bin"), "old");
            EXPECT_EQ(UnnamedFilesOpen(), unnamed + 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(seenPart);
    EXPECT_EQ(Completion(RunUntilDone({slow}), slow).Real("status"), 0);
    EXPECT_TRUE(cltest::ReadFile(save + "slow.bin") == Letters(100000));

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(save)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"got0.bin", "got1.bin", "got2.bin", "got3.bin", "got4.bin",
                                               "got5.bin", "slow.bin"}));
}

// Downloads into files that wait for a worker hold no file open until they start, and every file they
// opened is closed once they have ended: a game that queues many downloads keeps its files to open.
TEST_F(Http, WaitingDownloadsHoldNoFileOpen) {
    const int before = UnnamedFilesOpen();
    std::vector<int32_t> ids;
    for (int i = 0; i < kHttpWorkerLimit; ++i) ids.push_back(Get(Url("/wait?ms=1000")));
    for (int i = 0; i < 20; ++i) {
        const std::string name = "queued" + std::to_string(i) + ".txt";
        ids.push_back(static_cast<int32_t>(Real(F_HttpGetFile, {S(Url("/plain").c_str()), S(name.c_str())})));
    }
    EXPECT_EQ(g_Net.http.count, kHttpWorkerLimit);
    EXPECT_EQ(UnnamedFilesOpen(), before);
    const std::vector<HttpEvent> events = RunUntilDone(ids);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Completion(events, ids[kHttpWorkerLimit + i]).Real("status"), 0);
        EXPECT_EQ(cltest::ReadFile(save + "queued" + std::to_string(i) + ".txt"), "hello world");
    }
    httptest::Pass();
    EXPECT_EQ(UnnamedFilesOpen(), before);
}

// A download the disk cannot take whole (here the process may write no file past 64 KiB) fails through its
// event and names the file and the reason on the log; the old file is kept.
TEST_F(Http, ADownloadTheDiskRefusesFailsAndKeepsTheOldFile) {
    cltest::WriteFile(save + "big.bin", "old");
    cltest::DebugConsoleCapture log;
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldSignal)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto id = static_cast<int32_t>(Real(F_HttpGetFile, {S(Url("/length?n=300000").c_str()), S("big.bin")}));
    const HttpEvent e = Completion(RunUntilDone({id}), id);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(e.Real("status"), -1);
    EXPECT_EQ(e.Real("http_status"), 200);
    EXPECT_EQ(cltest::ReadFile(save + "big.bin"), "old");
    EXPECT_NE(log.text.find("WARNING: " + save + "big.bin could not be written: " + strerror(EFBIG) + "\n"),
              std::string::npos)
        << log.text;
    for (const auto& entry : std::filesystem::directory_iterator(save))
        EXPECT_EQ(entry.path().filename(), "big.bin");
}

// Large answers, announced and chunked, reach the game whole whichever way it takes them (as text, into a
// growing buffer smaller than the answer, which takes the answer's block as its storage, into one larger
// than it, which keeps its bytes past the answer, into a file), and their memory goes once the requests are
// gone and the client has idled: a block left behind by any of them, or kept past the idle pass, would show
// in the live bytes. A buffer that took the block is left as a copy would leave it and grows on from it.
TEST_F(Http, LargeAnswersReachTheGameWholeAndTheirMemoryGoes) {
    constexpr int32_t kLength = 12 << 20;  // above the size kept for a following answer
    const std::string expected = Letters(kLength);
    for (const char* path : {"/length?n=", "/chunked?n="}) {
        const std::string url = Url(path + std::to_string(kLength));
        SCOPED_TRACE(url);
        const int32_t before = MemoryManager::LiveBytes();
        const int32_t fresh = Buffer_Create(1, buffer_grow, 1);
        const int32_t larger = Buffer_Create(kLength + 5, buffer_grow, 1);
        memset(Buffer_Get(larger)->data, 'q', kLength + 5);
        const int32_t text = Get(url);
        const auto intoFresh = static_cast<int32_t>(Real(F_HttpRequest, {S(url.c_str()), S("GET"), R(-1), R(fresh)}));
        const auto intoLarger =
            static_cast<int32_t>(Real(F_HttpRequest, {S(url.c_str()), S("GET"), R(-1), R(larger)}));
        const auto file = static_cast<int32_t>(Real(F_HttpGetFile, {S(url.c_str()), S("large.txt")}));
        const std::vector<HttpEvent> events = RunUntilDone({text, intoFresh, intoLarger, file});
        EXPECT_TRUE(Completion(events, text).Text("result") == expected);
        EXPECT_EQ(Completion(events, file).Real("status"), 0);
        EXPECT_TRUE(cltest::ReadFile(save + "large.txt") == expected);

        struct Case {
            int32_t buffer, id;
            std::string kept;  // the buffer's bytes after the answer
        };
        for (const Case& c : {Case{fresh, intoFresh, ""}, Case{larger, intoLarger, "qqqqq"}}) {
            SCOPED_TRACE(c.kept);
            const auto size = kLength + static_cast<int32_t>(c.kept.size());
            IBuffer* b = Buffer_Get(c.buffer);
            EXPECT_EQ(Completion(events, c.id).Real("result"), kLength);
            EXPECT_EQ(Completion(events, c.id).Real("status"), 0);
            EXPECT_EQ(b->size, size);
            EXPECT_EQ(b->position, kLength);
            EXPECT_EQ(b->GetUsedSize(), size);
            EXPECT_TRUE(std::string(reinterpret_cast<char*>(b->data), static_cast<size_t>(size)) == expected + c.kept);
            ASSERT_TRUE(b->Resize(size + 3));
            b->Seek(0, size);
            EXPECT_EQ(b->WriteBytes("end", 1, 3), 3);
            EXPECT_TRUE(std::string(reinterpret_cast<char*>(b->data), static_cast<size_t>(size) + 3) ==
                        expected + c.kept + "end");
        }
        Buffer_Delete(fresh);
        Buffer_Delete(larger);
        httptest::Pass();
        EXPECT_LT(MemoryManager::LiveBytes() - before, kLength / 4);
    }
}

// The bytes form used for images added from an address.
struct BytesSeen {
    int32_t status = -1, size = -1;
    std::string bytes;
    bool null = false, cleaned = false;
};
BytesSeen s_bytes[2];

int32_t BytesDone(void* user, const char*, int32_t status, const uint8_t* data, int32_t size, int32_t*) {
    BytesSeen& seen = *static_cast<BytesSeen*>(user);
    seen.status = status;
    seen.size = size;
    seen.null = data == nullptr;
    if (data) seen.bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    return 60;
}
void BytesCleanup(void* user) { static_cast<BytesSeen*>(user)->cleaned = true; }

TEST_F(Http, TheBytesFormHandsOverTheAnswerOrNothing) {
    s_bytes[0] = s_bytes[1] = {};
    const int32_t good = Async_NextRequestId();
    EXPECT_TRUE(Http_GetBytes(Url("/length?n=5000").c_str(), BytesDone, BytesCleanup, &s_bytes[0]));
    const std::string refused = "http://127.0.0.1:" + std::to_string(cltest::FreePort()) + "/plain";
    EXPECT_TRUE(Http_GetBytes(refused.c_str(), BytesDone, BytesCleanup, &s_bytes[1]));
    httptest::PassUntilGone({good, good + 1});
    EXPECT_EQ(s_bytes[0].status, 200);
    EXPECT_EQ(s_bytes[0].bytes, Letters(5000));
    EXPECT_TRUE(s_bytes[0].cleaned);
    EXPECT_TRUE(s_bytes[1].null);
    EXPECT_EQ(s_bytes[1].size, 0);
    EXPECT_TRUE(s_bytes[1].cleaned);
}

TEST_F(Http, ShutDownStopsTransfersStillRunning) {
    for (int i = 0; i < 3; ++i) Get(Url("/wait?ms=20000"));
    Get(Url("/slow?n=1000000"));
    EXPECT_EQ(g_Net.http.count, 4);
    // Joins every worker; the contexts go with the list, without events.
    Net_ResetState();
    EXPECT_EQ(g_Net.http.count, 0);
    Data_ResetState();
    EXPECT_EQ(Async_ListHead(), nullptr);
}

TEST_F(Http, HeaderTextFollowsTheMapsOrder) {
    const int32_t map = DsMap_Create();
    DsMap_AddString(map, "Accept", "text/plain");
    DsMap_AddString(map, "Content-Length", "42");
    DsMap_AddReal(map, "X-Number", 7);
    int32_t length = -1;
    char* text = Http_BuildHeaderText(map, &length);
    // The map's own iteration order decides the line order.
    std::string expected;
    CDS_MapIterator entries(DsMap_FromIndex(map));
    while (const SDsMapEntry* e = entries.Next()) {
        expected += httptest::EntryText(&e->key) + ": " +
                    (RValue_Kind(&e->value) == VALUE_STRING ? httptest::EntryText(&e->value) : "7") + "\r\n";
    }
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(length, 42);
    CL_FREE(text);
    text = Http_BuildHeaderText(-1, nullptr);
    EXPECT_STREQ(text, "");
    CL_FREE(text);
    DsMap_Destroy(map);
}

}  // namespace
