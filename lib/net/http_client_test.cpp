/*
 * Runs `HttpClient` end to end against a fake cloud server: a test scripts replies with
 * `cloud().reply`, makes blocking calls, then checks the result and what `cloud().requests()`
 * recorded on the wire. `options()` supplies settings that reach the fake while URLs keep their
 * `api.orvane.example` form. The recorded requests build up within a test, so indexes into them
 * follow call order, and a test that counts afresh calls `cloud().reset()` first. Failures are
 * looked for in two places: on the fetch result itself, or in its `body` once a head has been
 * delivered.
 */
#include "net/http_client.hpp"

#include "support/fake_cloud.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace orvane::net {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::FakeCloud;

class HttpClientTest : public test::FakeCloudTest {
protected:
    // Passes a partly filled `HttpOptions` through the fixture's setup, so a test can change one
    // setting, such as `options({.max_redirects = 0})`, and still reach the fake cloud.
    static HttpOptions options(HttpOptions base = {}) { return cloud_options(std::move(base)); }
};

TEST_F(HttpClientTest, SendsHeadersInOrderAndBodyBytesUnchanged) {
    HttpClient client(options());
    // Mixes line breaks, a non-ASCII letter and a literal backslash escape, so any re-encoding
    // would show. In UTF-8 it is 21 bytes but 20 characters, which makes the Content-Length check
    // below a check on bytes.
    std::string body = "{\n  \"a\": \"é\\u0001\"\n}";
    // The request holds views, so the URL and body must outlive the call. A temporary built inside
    // the call expression, as later tests do, also lives long enough, because `fetch` returns
    // before that expression ends.
    std::string url = FakeCloud::url("/echo");
    cloud().reply({{"method", "PUT"}, {"path", "/echo"}, {"status", 204}});
    auto response = client.fetch({.method = "PUT",
                                  .url = url,
                                  .headers = {{"Authorization", "Bearer k"},
                                              {"Accept", "text/event-stream"},
                                              {"X-Zeta", "1"},
                                              {"X-Alpha", "2"},
                                              {"Content-Type", "application/json; charset=utf-8"}},
                                  .body = body});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->head.status, 204);

    auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "PUT");
    // The recorded path carries the `/api/v1/cli` prefix, while scripted replies are matched on
    // the short path.
    EXPECT_EQ(sent[0].path, "/api/v1/cli/echo");
    EXPECT_EQ(sent[0].body, body);
    std::vector<std::string> names;
    for (const auto& h : sent[0].headers)
        names.push_back(h.name);
    // Comparing the whole list checks the order and also that nothing extra was added: Host comes
    // first, the caller's five follow as given, and Content-Length closes the list.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Authorization", "Accept", "X-Zeta", "X-Alpha", "Content-Type",
                                               "Content-Length"}));
    EXPECT_EQ(sent[0].header("Host"), "api.orvane.example");
    EXPECT_EQ(sent[0].header("Content-Length"), std::to_string(body.size()));
}

TEST_F(HttpClientTest, BodyWithoutContentTypeGetsNoneAndAnEmptyPostSendsZeroLength) {
    HttpClient client(options());
    auto url = FakeCloud::url("/auth/revoke");
    // An empty body is not the same as no body: the optional is set, so a length of zero must be
    // sent. Left to itself, libcurl would label a POST body as form data, hence the Content-Type
    // check.
    ASSERT_TRUE(client.fetch({.method = "POST", .url = url, .body = ""}));
    auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Content-Type"), std::nullopt);
    EXPECT_EQ(sent[0].header("Expect"), std::nullopt);
    EXPECT_EQ(sent[0].header("Content-Length"), "0");
}

TEST_F(HttpClientTest, TheDefaultAcceptCanBeLeftOut) {
    HttpClient client(options());
    auto url = FakeCloud::url("/auth/revoke");
    ASSERT_TRUE(client.fetch({.method = "POST", .url = url, .headers = {{"X-A", "1"}}, .body = ""}));
    // Same request with the default switched off. The full list of names is compared for this one,
    // so a header sent with an empty value would fail the test too.
    ASSERT_TRUE(
        client.fetch({.method = "POST", .url = url, .headers = {{"X-A", "1"}}, .body = "", .default_accept = false}));
    ASSERT_TRUE(client.fetch(
        {.method = "POST", .url = url, .headers = {{"Accept", "text/plain"}}, .body = "", .default_accept = false}));
    auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].header("Accept"), "*/*");
    std::vector<std::string> names;
    for (const auto& h : sent[1].headers)
        names.push_back(h.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "X-A", "Content-Length"}));
    EXPECT_EQ(sent[2].header("Accept"), "text/plain");  // the caller's own stays
}

TEST_F(HttpClientTest, ErrorStatusesAreResponsesWithHeadersInOrder) {
    HttpClient client(options());
    // The headers are an array of pairs because a JSON object would sort its keys, and this test
    // depends on arrival order. The two spellings of Content-Type check that lookup ignores case
    // and takes the first match.
    cloud().reply({{"path", "/account"},
                   {"status", 503},
                   {"headers", json::array({json::array({"Content-Type", "text/html"}), json::array({"X-B", " two "}),
                                            json::array({"content-type", "x/y"})})},
                   {"body", "<html>down</html>"}});
    auto response = client.fetch({.url = FakeCloud::url("/account")});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->head.status, 503);
    EXPECT_FALSE(response->head.success());
    EXPECT_EQ(response->head.content_type(), "text/html");  // the first one counts
    EXPECT_EQ(response->head.header("x-b"), "two");
    EXPECT_EQ(response->body.value(), "<html>down</html>");
}

TEST_F(HttpClientTest, PlainHttpOnlyWhereTheClientAllowsIt) {
    HttpClient https_only(options());
    HttpOptions loopback_options = options();
    loopback_options.allow_loopback_http = true;
    HttpClient loopback(loopback_options);

    // Without a permission even loopback http is refused, as are another scheme and text that is
    // no URL.
    for (auto url : {"http://api.orvane.example/api/v1/cli/account", "http://127.0.0.1:1/x",
                     "ftp://api.orvane.example/x", "not a url"}) {
        auto response = https_only.fetch({.url = url});
        ASSERT_FALSE(response) << url;
    }
    for (auto url : {"http://api.orvane.example/x", "http://127.0.0.2:1/x", "http://localhost.example/x"}) {
        auto response = loopback.fetch({.url = url});
        ASSERT_FALSE(response) << url;
        EXPECT_NE(response.error().text.find("localhost, 127.0.0.1 and [::1]"), std::string::npos);
    }
    EXPECT_TRUE(cloud().requests().empty());
    // The control endpoint of the fake cloud is plain http on 127.0.0.1.
    std::string control = "http://127.0.0.1:" + std::to_string(cloud().control_port()) + "/requests";
    auto reached = loopback.fetch({.url = control});
    ASSERT_TRUE(reached) << reached.error().text;
    EXPECT_EQ(reached->head.status, 200);

    // The client of site downloads takes plain http to any host (routed here), nothing else.
    HttpOptions any_options = options();
    any_options.allow_any_http = true;
    // Appended, so the routes already in the options stay. The entry names port 80 because that is
    // what an http URL without a port uses.
    any_options.connect_to.push_back("site.example:80:127.0.0.1:" + std::to_string(cloud().control_port()));
    HttpClient any(any_options);
    auto site = any.fetch({.url = "http://site.example/requests"});
    ASSERT_TRUE(site) << site.error().text;
    EXPECT_EQ(site->head.status, 200);
    EXPECT_FALSE(any.fetch({.url = "ftp://site.example/x"}));
}

TEST_F(HttpClientTest, BodyByteLimitCountsBytesAsTheyArrive) {
    HttpClient client(options());
    const std::size_t limit = 1000;
    for (std::size_t size : {limit, limit + 1}) {
        // 97 does not divide the limit, so the boundary falls inside a piece: ten pieces make 970
        // bytes, and the last brings 30 for a body exactly at the limit or 31 for the one that
        // exceeds it.
        cloud().reply({{"path", "/models"}, {"body", std::string(size, 'x')}, {"chunk_size", 97}});
        auto response = client.fetch({.url = FakeCloud::url("/models"), .max_body_bytes = limit});
        // The fetch succeeds even for the oversized body, since the head arrived first; the limit
        // error is in `body`. A body of exactly `limit` bytes is accepted.
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(response->head.status, 200);
        if (size == limit) {
            EXPECT_EQ(response->body.value().size(), limit);
        } else {
            ASSERT_FALSE(response->body);
            EXPECT_EQ(response->body.error().text, body_limit_error(limit));
        }
    }
}

TEST_F(HttpClientTest, TimeLimits) {
    HttpClient client(options());
    // Whole call: the head comes too late.
    cloud().reply({{"path", "/account"}, {"head_delay", 1.5}, {"json", json::object()}});
    auto slow_head =
        client.fetch({.url = FakeCloud::url("/account"), .limits = HttpLimits{.total = 300ms, .connect = 300ms}});
    ASSERT_FALSE(slow_head);
    // On a loaded machine the limit may already strike during the TLS handshake.
    const std::string& why = slow_head.error().text;
    // The first letter is left out so that both "Timed out" and "timed out" match.
    EXPECT_TRUE(why.find("imed out") != std::string::npos || why.find("timeout") != std::string::npos) << why;

    // Body: the head is quick, the pieces trickle in.
    cloud().reply({{"path", "/models"}, {"body", "abcdef"}, {"chunk_size", 1}, {"delay", 0.4}});
    // Each 0.4 s pause is shorter than the 500 ms limit, but six pieces take about two seconds.
    // The call therefore fails only if the limit covers the body as a whole and does not restart
    // with every piece.
    auto slow_body = client.fetch(
        {.url = FakeCloud::url("/models"), .limits = HttpLimits{.total = 10s, .connect = 5s, .body = 500ms}});
    ASSERT_TRUE(slow_body) << slow_body.error().text;
    ASSERT_FALSE(slow_body->body);
    EXPECT_EQ(slow_body->body.error().text, "Response body not received within 500 ms");

    // Body: the head arrives, then nothing at all.
    cloud().reply({{"path", "/stall"}, {"chunks", json::array({"", "late"})}, {"delay", 1.5}});
    // The 300 ms must run out while no body byte arrives, long before the late piece at 1.5 s or
    // the 10 s total. Here the error is on the fetch result itself, unlike the trickling case, so
    // callers have to check both places.
    auto stalled = client.fetch(
        {.url = FakeCloud::url("/stall"), .limits = HttpLimits{.total = 10s, .connect = 5s, .body = 300ms}});
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().text, "Response body not received within 300 ms");
}

TEST_F(HttpClientTest, RedirectsFollowHttpsOnlyAndKeepAuthorizationOnItsHost) {
    HttpClient client(options());
    std::vector<RequestHeader> auth = {{"Authorization", "Bearer secret"}};
    // Builds a 302 reply without a path; each use adds the path it should answer.
    auto location = [](const std::string& url) {
        return json{{"status", 302}, {"headers", {{"Location", url}}}, {"body", "moved"}};
    };

    auto same_host = location(FakeCloud::url("/account"));
    same_host["path"] = "/old";
    auto other_host = location("https://other.orvane.example/api/v1/cli/models");
    other_host["path"] = "/elsewhere";
    cloud().reply({same_host, other_host, {{"path", "/account"}, {"body", "here"}}});

    auto followed = client.fetch({.url = FakeCloud::url("/old"), .headers = auth});
    ASSERT_TRUE(followed) << followed.error().text;
    EXPECT_EQ(followed->head.status, 200);
    EXPECT_EQ(followed->body.value(), "here");
    auto left = client.fetch({.url = FakeCloud::url("/elsewhere"), .headers = auth});
    ASSERT_TRUE(left) << left.error().text;

    auto sent = cloud().requests();
    // Two fetches with one hop each: `/old`, `/account`, `/elsewhere`, then the other host.
    // Entries 1 and 3 are thus the redirected requests, where Authorization must be kept and
    // dropped respectively.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1].path, "/api/v1/cli/account");
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer secret");
    EXPECT_EQ(sent[3].header("Host"), "other.orvane.example");
    EXPECT_EQ(sent[3].header("Authorization"), std::nullopt);

    // Never to plain http; not more than the allowed number of hops.
    auto to_http = location("http://api.orvane.example/api/v1/cli/account");
    to_http["path"] = "/down";
    cloud().reply(to_http);
    EXPECT_FALSE(client.fetch({.url = FakeCloud::url("/down")}));
    auto loop = location(FakeCloud::url("/loop"));
    loop["path"] = "/loop";
    // Zero lets this one reply answer again and again; the loop needs it eleven times, and the
    // client without redirects below uses it once more.
    loop["times"] = 0;
    // Clears the requests recorded so far, so the count below covers the loop alone.
    cloud().reset();
    cloud().reply(loop);
    EXPECT_FALSE(client.fetch({.url = FakeCloud::url("/loop")}));
    EXPECT_EQ(cloud().requests().size(), 11u);  // the first request and ten redirects

    // Not followed at all: the 3xx reply is the response.
    HttpClient no_redirects(options({.max_redirects = 0}));
    auto kept = no_redirects.fetch({.url = FakeCloud::url("/loop")});
    ASSERT_TRUE(kept) << kept.error().text;
    EXPECT_EQ(kept->head.status, 302);
    EXPECT_EQ(kept->head.header("Location"), FakeCloud::url("/loop"));
    EXPECT_EQ(kept->body.value(), "moved");
}

TEST_F(HttpClientTest, StreamsTheBodyAfterTheHeadAndStopsOrFailsOnTheHooksWord) {
    HttpClient client(options());
    cloud().reply(
        {{"path", "/chat"}, {"events", test::answer_events({"a", "b", "c"})}, {"chunk_size", 5}, {"times", 0}});
    const auto url = FakeCloud::url("/chat");
    std::vector<std::string> log;
    auto sent =
        client.send({.method = "POST", .url = url, .body = "{}"}, [&](const ResponseHead& head) -> Result<BodyHook> {
            log.push_back("head " + std::to_string(head.status) + " " + std::string(head.content_type().value_or("")));
            return BodyHook([&](std::string_view chunk) -> Result<BodyStep> {
                log.emplace_back(chunk);
                // The head entry counts too, so size 3 means the second chunk: the first finds
                // size 2 and asks for more. Stopping there must still make `send` succeed.
                return log.size() == 3 ? BodyStep::stop : BodyStep::more;
            });
        });
    ASSERT_TRUE(sent) << sent.error().text;
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "head 200 text/event-stream");
    // Two pieces of five bytes, "event" and ": del". Joining them shows that the stream was cut
    // after ten bytes.
    EXPECT_EQ(log[1] + log[2], "event: del");

    auto refused = client.send({.method = "POST", .url = url, .body = "{}"},
                               [](const ResponseHead&) -> Result<BodyHook> { return fail("no stream"); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "no stream");

    // The head is accepted here and the error comes from the body hook instead; both kinds must
    // reach the caller with their text unchanged.
    auto broken =
        client.send({.method = "POST", .url = url, .body = "{}"}, [](const ResponseHead&) -> Result<BodyHook> {
            return BodyHook([](std::string_view) -> Result<BodyStep> { return fail("hook failed"); });
        });
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text, "hook failed");
}

TEST_F(HttpClientTest, ReusesConnectionsAndServesManyThreadsAtOnce) {
    HttpClient client(options());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client.fetch({.url = FakeCloud::url("/account")}));
    auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 3u);
    // Equal connection numbers on the first and third request show that sequential calls shared
    // one connection.
    EXPECT_EQ(sent[0].connection, sent[2].connection);

    cloud().reset();
    std::atomic<int> good = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                auto response = client.fetch({.url = FakeCloud::url("/account"), .max_body_bytes = 4096});
                // Threads only count successes; the check happens after the join. Six threads with
                // five calls each give the expected 30.
                if (response && response->head.status == 200 && response->body)
                    ++good;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good, 30);
    // `sent` is a copy taken before the reset, so its last number is the baseline. The bound of 12
    // new connections is well below the 30 that one per request would need.
    EXPECT_LE(cloud().requests().back().connection - sent.back().connection, 12);
}

// A CA file is parsed once per process and kept for every later connection, of any client:
// once read, changing the file on disk no longer matters. Another file is read on its own.
TEST_F(HttpClientTest, TrustedCasAreParsedOncePerProcess) {
    test::TempFolder temp;
    const auto ca = temp.path() / "ca.pem";
    std::filesystem::copy_file(cloud().ca_file(), ca);
    // Builds a new client for each call, so no pooled connection can hide whether the CA file was
    // accepted. The returned response owns its data and outlives that client.
    auto fetch_trusting = [&](const std::filesystem::path& file) {
        HttpOptions trusting = options();
        trusting.extra_ca_file = file.string();
        return HttpClient(trusting).fetch({.url = FakeCloud::url("/account")});
    };
    ASSERT_TRUE(fetch_trusting(ca));
    // The temporary stream closes at the end of this statement, so the file is already overwritten
    // when the next client starts.
    std::ofstream(ca, std::ios::trunc) << "not a certificate";
    EXPECT_TRUE(fetch_trusting(ca));  // a new client: a new connection, the parsed CAs

    const auto broken = temp.path() / "broken.pem";
    std::ofstream(broken) << "not a certificate";
    // A path not read before must be parsed, and its content is useless. This also shows that the
    // success above came from the kept CAs, not from a missing check.
    EXPECT_FALSE(fetch_trusting(broken));
}

TEST_F(HttpClientTest, TransportFailuresCarryTheClientsWording) {
    // Takes over just the routing, not the extra CA file, so the connection reaches the fake cloud
    // but its certificate is not trusted.
    HttpClient untrusted(HttpOptions{.connect_to = options().connect_to});
    auto response = untrusted.fetch({.url = FakeCloud::url("/account")});
    ASSERT_FALSE(response);
    EXPECT_FALSE(response.error().text.empty());

    HttpOptions closed = options();
    // Replaces the routes with one to local port 1, where nothing is expected to listen, so the
    // failure comes while connecting, before TLS.
    closed.connect_to = {"api.orvane.example:443:127.0.0.1:1"};
    auto refused = HttpClient(closed).fetch({.url = FakeCloud::url("/account")});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("onnect"), std::string::npos) << refused.error().text;
}

}  // namespace
}  // namespace orvane::net
