// Requests of all kinds, friendly and hostile: each gets its answer, and the next client is served.
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/unit/gateway/gateway_fixture.h"

namespace {

using namespace std::chrono_literals;
using test::value_node;
using testing::HasSubstr;

constexpr const char* token = "a-token-of-more-than-16";

class requests : public gateway_test {
 protected:
  std::string token_file() const {
    const auto file = folder.write("token", std::string(token) + "\n");
    ::chmod(file.c_str(), 0600);
    return file;
  }
  std::shared_ptr<value_node> offset = value_node::create(db, "config/offset", "1");
};

struct asked {
  const char* name;
  std::string bytes;
  const char* answered;
};

TEST_F(requests, each_has_its_answer) {
  constexpr std::chrono::seconds noon{1769860800};
  bounds.now = [=] { return std::chrono::system_clock::time_point(noon); };
  test::value_node::create(db, "data/system/hostname", R"("a \"quoted\" <host>")");
  serve_tree();
  start();
  ask_until(get("/api/v1/values?path=config/offset"), "200 OK");
  const std::vector<asked> table{
      {"the page", get("/"), "<p>the page</p>"},
      {"its policy", get("/"), "frame-ancestors 'none'"},
      {"its date", get("/"), "\r\nDate: Sat, 31 Jan 2026 12:00:00 GMT\r\n"},
      {"the states for it", get("/state_table.js"), R"("blocked": ["quiet", "grey"])"},
      {"only its head", "HEAD / HTTP/1.1\r\nHost: localhost\r\n\r\n", "Content-Length: 15"},
      {"a value", get("/api/v1/values?path=config%2Foffset"), R"({"config/offset":1})"},
      {"two patterns", get("/api/v1/values?path=config/*&path=data/*/*"),
       R"({"config/offset":1,"data/system/hostname":"a \"quoted\" <host>"})"},
      {"a value of two patterns", get("/api/v1/values?path=config/*&path=config/offset"),
       "\r\n\r\n{\"config/offset\":1}\n"},
      {"no such path", get("/api/v1/values?path=no/where"), R"(404 Not Found)"},
      {"its text", get("/api/v1/values?path=no/where"), "No such path: no/where"},
      {"a history", get("/api/v1/history?path=config/offset"), R"({"config/offset":[)"},
      {"no path at all", get("/api/v1/values"), "The query lacks path=PATH"},
      {"no text", get("/api/v1/values?path=%ff"), "A path is 1 to 1024 bytes of text"},
      {"a control character", get("/api/v1/values?path=a%0ab"), "400 Bad"},
      {"17 patterns",
       get("/api/v1/events?path=a" +
           [] {
             std::string more;
             for (int i = 0; i < 16; ++i)
               more += fmt::format("&path=b{}", i);
             return more;
           }()),
       "More than 16 paths"},
      {"a path upwards", get("/../secret.txt"), "404 Not Found"},
      {"the same in escapes", get("/%2e%2e/secret.txt"), "404 Not Found"},
      {"an address with its host",
       "GET HTTP://Localhost/healthz HTTP/1.1\r\nHost: localhost\r\n\r\n", "alive"},
      {"another host in it", "GET http://b/healthz HTTP/1.1\r\nHost: localhost\r\n\r\n",
       "another host"},
      {"another method", "DELETE / HTTP/1.1\r\nHost: localhost\r\n\r\n", "405 Method"},
      {"what may be asked", "OPTIONS /api/v1/values HTTP/1.1\r\nHost: localhost\r\n\r\n",
       "Allow: GET, HEAD, PUT\r\n"},
      {"another's name", "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", "421 "},
      {"no name", "GET / HTTP/1.1\r\n\r\n", "lacks a Host"},
      {"two names", "GET / HTTP/1.1\r\nHost: localhost\r\nHost: b\r\n\r\n", "A header is repeated"},
      {"no HTTP", "hello there\r\n\r\n", "400 Bad"},
      {"two lengths",
       "POST /api/v1/run HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1\r\n"
       "Content-Length: 2\r\n\r\nab",
       "400 Bad"},
      {"a coding without an end",
       "POST /api/v1/run HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: identity\r\n\r\n"
       "GET /healthz HTTP/1.1\r\n\r\n",
       "501 Not"},
      {"a coding before the chunks",
       "POST /api/v1/run HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
       "0\r\n\r\n",
       "501 Not"},
      {"both a length and chunks",
       "POST /api/v1/run HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4\r\n"
       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "400 Bad"},
      {"a header behind the body",
       "POST /api/v1/run HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\nX-Lumora-Request: page\r\n\r\n",
       "A header follows the body"},
      {"a body that waits for a word",
       "PUT /api/v1/values HTTP/1.1\r\nHost: localhost\r\nContent-Length: 9\r\n"
       "Expect: 100-continue\r\n\r\n{\"a/b\":1}",
       "100 Continue\r\n\r\nHTTP/1.1 403"},
      {"a page of elsewhere", get("/api/v1/events?path=**", "Sec-Fetch-Site: cross-site\r\n"),
       "403 Forbidden"},
      {"a link from elsewhere",
       get("/",
           "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: "
           "document\r\n"),
       "<p>the page</p>"},
      {"a large body",
       "PUT /api/v1/values HTTP/1.1\r\nHost: localhost\r\n"
       "Content-Length: 100000000\r\n\r\n",
       "The body is longer than 65536 bytes"},
      {"10 MB of header", get("/", "X: " + std::string(10'000'000, 'x') + "\r\n"),
       "The header is longer than 16384 bytes"},
      {"a write", "PUT /api/v1/values HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n",
       "This gateway serves no writes"},
      {"the plant of a lab", get("/api/v1/lab"), "404 Not Found"},
      {"a live process", get("/healthz"), "200 OK"},
      {"no regulation", get("/readyz"), "The daemon waits for its configuration"},
      {"a host's name as text", get("/metrics"), R"(lumora_up{node="a \"quoted\" <host>"} 1)"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_THAT(ask(row.bytes).substr(0, 4000), HasSubstr(row.answered));
  }
  test::value_node::create(db, "config/redisConfigStatus", "true");
  EXPECT_THAT(ask(get("/readyz")), HasSubstr("200 OK"));
}

TEST_F(requests, who_dawdles_is_closed_and_told_why_if_he_has_begun) {
  bounds.header_time = 200ms;
  bounds.body_time = 200ms;
  bounds.idle_time = 400ms;
  start();
  const std::vector<asked> table{
      {"silence", "", ""},
      {"half a header", "GET /", "408 Request Timeout"},
      {"half a body",
       "PUT /api/v1/values HTTP/1.1\r\nHost: localhost\r\nContent-Length: 9\r\n\r\n{",
       "longer than 0.2 s"},
      {"a body that waits, and never comes",
       "PUT /api/v1/values HTTP/1.1\r\nHost: localhost\r\nContent-Length: 9\r\n"
       "Expect: 100-continue\r\n\r\n",
       "100 Continue\r\n\r\nHTTP/1.1 408"},
      {"nothing more after an answer", get("/healthz"), "alive\n"},
      {"half a header after an answer", get("/healthz") + "GET", "408 Request Timeout"},
  };
  std::vector<std::unique_ptr<http_client>> clients;
  for (const auto& row : table) {
    clients.push_back(connect());
    clients.back()->send(row.bytes);
  }
  const auto dribble = connect();
  for (const char c : get("/")) {
    if (!dribble->send({&c, 1})) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_THAT(dribble->read_all(), HasSubstr("408 Request Timeout"))
      << "however often a byte comes";
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_THAT(clients[i]->read_all(), HasSubstr(table[i].answered));
    EXPECT_EQ(clients[i]->size() == 0, table[i].bytes.empty());
  }
}

TEST_F(requests, beyond_512_patterns_that_wait_for_the_daemon_the_next_is_told_so) {
  bounds.tree_answer = 60s;
  bounds.tree_silence = 60s;
  serve_tree();
  start();
  ask_until(get("/api/v1/values?path=config/offset"), "200 OK");
  server->set_fault(nx::server_fault::hung);
  std::string query = "/api/v1/values?path=config/offset";
  for (int i = 1; i < 16; ++i)
    query += fmt::format("&path=a{}", i);
  std::vector<std::unique_ptr<http_client>> waiting;
  for (int i = 0; i < 32; ++i) {
    waiting.push_back(connect());
    waiting.back()->send(get(query));
  }
  EXPECT_THAT(ask(get(query)), HasSubstr("512 requests are already waiting for the daemon"));
  EXPECT_THAT(ask(get("/healthz")), HasSubstr("alive"));
  server.reset();
  EXPECT_THAT(waiting.back()->read_until("Not connected"), HasSubstr("503 Service"));
  serve_tree();
  EXPECT_THAT(ask_until(get("/api/v1/values?path=config/offset"), "200 OK"), HasSubstr("200 OK"));
}

TEST_F(requests, of_two_thousand_connections_those_beyond_the_limit_are_told_so) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  // Both ends are in this process.
  const auto wanted = static_cast<unsigned>(std::min<rlim_t>(2000, (files.rlim_max - 200) / 2));
  start();
  std::vector<std::unique_ptr<http_client>> crowd;
  for (unsigned i = 0; i < wanted; ++i) {
    crowd.push_back(connect());
    ASSERT_TRUE(crowd.back()->connected());
  }
  EXPECT_THAT(crowd[bounds.connections]->read_all(), HasSubstr("503 Service"));
  EXPECT_THAT(crowd[bounds.connections]->read_all(), HasSubstr("More than 256 connections"));
  crowd.front()->send(get("/healthz"));
  EXPECT_THAT(crowd.front()->read_until("alive"), HasSubstr("200 OK")) << "who was first is served";
  crowd.clear();
  EXPECT_THAT(ask_until(get("/healthz"), "200 OK"), HasSubstr("200 OK"));
}

TEST_F(requests, a_write_needs_token_origin_and_header) {
  given.allow_writes = true;
  given.token_file = token_file();
  test::command_node::create(db, "command/echo", [](const std::string& args) { return args; });
  serve_tree();
  start();
  ask_until(get("/api/v1/values?path=config/offset"), "200 OK");
  const auto put = [this](const std::string& headers) {
    return ask("PUT /api/v1/values HTTP/1.1\r\nHost: localhost\r\nContent-Length: 19\r\n" +
               headers + "\r\n{\"config/offset\":2}");
  };
  const std::string bearer = fmt::format("Authorization: Bearer {}\r\n", token);
  const std::string basic = "Authorization: Basic eDphLXRva2VuLW9mLW1vcmUtdGhhbi0xNg==\r\n";
  const std::string plain = "Content-Type: application/json\r\nX-Lumora-Request: page\r\n";
  const std::vector<asked> refused{
      {"without a token", plain, "401 "},
      {"with a wrong one", plain + "Authorization: Bearer a-token-of-more-than-17\r\n", "401 "},
      {"from another origin", plain + bearer + "Origin: http://evil.example\r\n", "403 "},
      {"from another site", plain + bearer + "Sec-Fetch-Site: cross-site\r\n", "403 "},
      {"without the header", bearer + "Content-Type: application/json\r\n", "X-Lumora-Request"},
      {"as another kind of text",
       bearer + "Content-Type: application/jsonl\r\nX-Lumora-Request: x\r\n", "415 "},
      {"as a form would", bearer + "Content-Type: text/plain\r\nX-Lumora-Request: x\r\n", "415 "},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_THAT(put(row.bytes), HasSubstr(row.answered));
    EXPECT_EQ(offset->json(), "1");
  }
  EXPECT_THAT(put(plain + basic + "Origin: http://localhost\r\n"), HasSubstr("200 OK"));
  EXPECT_EQ(offset->json(), "2");
  EXPECT_THAT(ask("POST /api/v1/run HTTP/1.1\r\nHost: localhost\r\nContent-Length: 60000\r\n" +
                  plain + bearer + "\r\n" + std::string(60'000, '[')),
              HasSubstr("nested deeper than"));
  EXPECT_THAT(ask("POST /api/v1/run HTTP/1.1\r\nHost: localhost\r\nContent-Length: 36\r\n" + plain +
                  bearer + "\r\n{\"path\":\"command/echo\",\"args\":[1,2]}"),
              HasSubstr(R"({"command/echo":[1,2]})"));
}

TEST_F(requests, what_would_open_the_node_is_no_way_to_start) {
  const auto open_file = folder.write("open", token);
  ::chmod(open_file.c_str(), 0644);
  const auto refusal_of = [this](auto change) {
    auto tried = given;
    change(tried);
    boost::asio::io_context own;
    return test::failure_of([&] { const gateway::gateway_service refused(own, tried, bounds); });
  };
  EXPECT_THAT(refusal_of([](auto& o) { o.listen = "0.0.0.0:0"; }), HasSubstr("with a token only"));
  EXPECT_THAT(refusal_of([this](auto& o) {
                o.listen = "0.0.0.0:0";
                o.token_file = token_file();
              }),
              HasSubstr("over TLS only"));
  EXPECT_THAT(refusal_of([](auto& o) { o.allow_writes = true; }), HasSubstr("needs --token-file"));
  EXPECT_THAT(refusal_of([&](auto& o) { o.token_file = open_file; }), HasSubstr("Others can read"));
  EXPECT_THAT(refusal_of([this](auto& o) { o.token_file = folder.write("short", "12345"); }),
              HasSubstr("Others can read"));
  EXPECT_THAT(refusal_of([](auto& o) { o.listen = "everywhere"; }), HasSubstr("ADDRESS:PORT"));
}

TEST_F(requests, beyond_loopback_all_but_the_pulse_needs_the_token) {
  const gateway::trust guard(
      {.loopback = false, .tls = true, .hosts = {}, .token = gateway::access_token(token)});
  gateway::request look{
      .target = "/metrics", .path = "/metrics", .query = {}, .headers = {}, .body = {}};
  ASSERT_TRUE(guard.check(look));
  EXPECT_EQ(guard.check(look)->status, 401u);
  look.headers["authorization"] = "bearer " + std::string(token);
  EXPECT_FALSE(guard.check(look));
  look.headers["authorization"] = "Basic ====";
  EXPECT_TRUE(guard.check(look));
  look.headers.clear();
  look.path = "/healthz";
  EXPECT_FALSE(guard.check(look));
}

}  // namespace
