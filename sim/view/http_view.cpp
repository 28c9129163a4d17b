// SPDX-License-Identifier: MIT
// The view's HTTP server, cpp-httplib's: the page (GET /), its event stream (GET /stream,
// Server-Sent Events), the state (GET /state) and a click on an input (POST /set). Each
// stream runs on a thread of the server's pool and reads the mirror at its own pace; the board
// only ever meets the mirror.
#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "view/address.hpp"
#include "view/mirror.hpp"
#include "view/page.hpp"
#include "view/token.hpp"
#include "view/view.hpp"

namespace boardsim {
namespace {

using namespace std::chrono_literals;

constexpr int max_streams = 8;
// Room for every stream and a few requests beside them.
constexpr size_t pool_threads = max_streams + 4;
constexpr size_t max_body = 4096;
constexpr size_t max_headers = 64;
constexpr size_t max_header_bytes = 16384;
constexpr size_t max_value = 256;
// At most one message every 50 ms on a stream: what changes meanwhile joins the next one.
constexpr auto message_gap = 50ms;
// A comment on a quiet stream this often: writing is how a page that went away is noticed.
constexpr auto keep_alive = 2s;
constexpr auto poll_step = 200ms;
constexpr auto click_wait = 5s;
constexpr auto drain_wait = 2s;
constexpr auto end_wait = 1s;

// The kinds of panel item whose settings are inputs from outside the board: lines and
// channels, a controller's inputs (its input word, analogue inputs, state), a receiver's signal.
bool takes_input(const std::string &kind) {
  return kind == "input" || kind == "line" || kind == "controller" || kind == "receiver";
}

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

void reply(httplib::Response &res, int status, const std::string &text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

void reply_json(httplib::Response &res, int status, const Json &j) {
  res.status = status;
  res.set_content(j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n",
                  "application/json");
}

class HttpView final : public View {
 public:
  HttpView(Board &board, ViewAddress address)
      : board_(board), address_(std::move(address)), token_(make_token()), mirror_(board) {
    for (const PanelItem &item : board.panel())
      if (takes_input(item.kind))
        for (const std::string &key : words(item.setting)) inputs_[key] = item.name;
  }
  ~HttpView() override { close(false); }

  std::string start();
  std::string url() const override {
    ViewAddress bound = address_;
    bound.port = port_;
    return "http://" + url_authority(bound) + "/?token=" + token_;
  }
  void serve() override {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      listened_ = true;
    });
  }
  void finish(int status) override { mirror_.finish(status); }
  void close(bool drain) override;

 private:
  struct Stream {
    int id;
    uint64_t seen = 0;
    std::chrono::steady_clock::time_point sent;
  };
  void routes();
  bool stream_step(Stream &s, httplib::DataSink &sink);
  void click(const httplib::Request &req, httplib::Response &res);
  // Applies the setting on the board's own thread, as the board (process 0), so that the
  // click is an event of its own in the log, between the calls it came among.
  int apply(const std::string &key, const std::string &value, std::string &error);
  void delivered(const Stream &s, bool gone);

  Board &board_;
  ViewAddress address_;
  const std::string token_;
  Mirror mirror_;
  std::map<std::string, std::string> inputs_;  // settings key: the item it sets
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> closed_{false}, stopping_{false}, listened_{false};
  std::atomic<int> streams_{0};
  std::mutex delivered_mutex_;
  std::condition_variable delivered_changed_;
  std::map<int, uint64_t> delivered_;  // by stream: the version it has sent
  int next_stream_ = 1;
};

std::string HttpView::start() {
  if (token_.empty()) return "cannot draw a token for the view from the kernel";
  server_.new_task_queue = [] { return new httplib::ThreadPool(pool_threads); };
  // Only SO_REUSEADDR (no SO_REUSEPORT: no other program may share the port), and the
  // listening socket is no descriptor of the program that boardsim starts.
  server_.set_socket_options([](socket_t sock) {
    int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);
  });
  server_.set_payload_max_length(max_body);
  server_.set_read_timeout(5, 0);
  server_.set_write_timeout(5, 0);
  server_.set_keep_alive_timeout(1);
  server_.set_keep_alive_max_count(100);
  server_.set_default_headers({{"Cache-Control", "no-store"},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Referrer-Policy", "no-referrer"},
                               {"X-Frame-Options", "DENY"}});
  routes();
  port_ = address_.port == 0
              ? server_.bind_to_any_port(address_.host)
              : (server_.bind_to_port(address_.host, address_.port) ? address_.port : -1);
  if (port_ <= 0)
    return "cannot listen at " + url_authority(address_) +
           " (an address of this machine, and a port that is free and allowed?)";
  return {};
}

void HttpView::routes() {
  // Every request: bounded headers, then the token.
  server_.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
    size_t bytes = 0;
    for (const auto &[name, value] : req.headers) bytes += name.size() + value.size() + 4;
    if (req.headers.size() > max_headers || bytes > max_header_bytes) {
      reply(res, 431, "request header fields too large");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!same_token(req.get_param_value("token"), token_)) {
      reply(res, 403, "forbidden: this view needs its token (see boardsim's ready line)");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_.Get("/", [](const httplib::Request &, httplib::Response &res) {
    // The page fetches nothing from anywhere: its script and style are inside it, its data
    // comes from this server.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                   "img-src data:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                   "frame-ancestors 'none'");
    res.set_content(page_document(), "text/html; charset=utf-8");
  });

  server_.Get("/state", [this](const httplib::Request &, httplib::Response &res) {
    res.set_content(board_.state_json(), "application/json");
  });

  server_.Get("/stream", [this](const httplib::Request &, httplib::Response &res) {
    if (++streams_ > max_streams) {
      --streams_;
      reply(res, 503, "too many streams of this view are open");
      return;
    }
    auto s = std::make_shared<Stream>();
    {
      std::lock_guard<std::mutex> lock(delivered_mutex_);
      s->id = next_stream_++;
      delivered_[s->id] = 0;
    }
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, s](size_t, httplib::DataSink &sink) { return stream_step(*s, sink); },
        [this, s](bool) {
          delivered(*s, true);
          --streams_;
        });
  });

  server_.Post("/set",
               [this](const httplib::Request &req, httplib::Response &res) { click(req, res); });
}

// One message of a stream: the whole picture first, then what changed since the last one,
// or a comment now and then while nothing does.
bool HttpView::stream_step(Stream &s, httplib::DataSink &sink) {
  // The view stops: the stream ends as a stream ends (its last chunk written now, before the
  // server stops), not as a broken one.
  auto end = [&] {
    sink.done();
    delivered(s, true);
    return true;
  };
  if (stopping_) return end();
  if (s.seen != 0) {
    auto quiet_until = std::chrono::steady_clock::now() + keep_alive;
    bool news = false;
    while (!stopping_ && !(news = mirror_.wait(s.seen, poll_step)) &&
           std::chrono::steady_clock::now() < quiet_until) {
    }
    if (stopping_) return end();
    if (!news) {
      static constexpr char comment[] = ": quiet\n\n";
      return sink.write(comment, sizeof comment - 1);
    }
    while (!stopping_ && std::chrono::steady_clock::now() < s.sent + message_gap)
      std::this_thread::sleep_until(
          std::min(s.sent + message_gap, std::chrono::steady_clock::now() + poll_step));
  }
  uint64_t version;
  Json m = mirror_.changes(s.seen, version);
  std::string text = std::string("event: ") + (s.seen ? "update" : "snapshot") +
                     "\ndata: " + m.dump(-1, ' ', true, Json::error_handler_t::replace) + "\n\n";
  if (!sink.write(text.data(), text.size())) return false;
  s.seen = version;
  s.sent = std::chrono::steady_clock::now();
  delivered(s, false);
  return true;
}

void HttpView::delivered(const Stream &s, bool gone) {
  {
    std::lock_guard<std::mutex> lock(delivered_mutex_);
    if (gone)
      delivered_.erase(s.id);
    else
      delivered_[s.id] = s.seen;
  }
  delivered_changed_.notify_all();
}

void HttpView::click(const httplib::Request &req, httplib::Response &res) {
  Json body = Json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("key") || !body["key"].is_string() ||
      !body.contains("value") || !(body["value"].is_string() || body["value"].is_number_integer()))
    return reply_json(res, 400, {{"error", "a click is {\"key\": KEY, \"value\": VALUE}"}});
  std::string key = body["key"];
  std::string value = body["value"].is_string() ? body["value"].get<std::string>()
                                                : std::to_string(body["value"].get<int64_t>());
  if (!inputs_.count(key))
    return reply_json(res, 403, {{"error", "\"" + key + "\" sets no input of this board"}});
  bool printable =
      std::all_of(value.begin(), value.end(), [](char c) { return c >= ' ' && c <= '~'; });
  if (value.empty() || value.size() > max_value || !printable)
    return reply_json(res, 400, {{"error", "a value is 1 to 256 printable characters"}});
  std::string error;
  int status = apply(key, value, error);
  if (status == 200) return reply_json(res, 200, {{"ok", true}});
  reply_json(res, status, {{"error", error}});
}

int HttpView::apply(const std::string &key, const std::string &value, std::string &error) {
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    std::string error;
  };
  auto outcome = std::make_shared<Outcome>();
  Timers::Id id = board_.after(Clock::duration::zero(), [this, outcome, key, value] {
    // Logged once taken, so that a refused click leaves no trace on the board.
    std::string e = board_.set(key, value);
    if (e.empty()) board_.log("view", "set", key + "=" + value);
    {
      std::lock_guard<std::mutex> lock(outcome->mutex);
      outcome->done = true;
      outcome->error = std::move(e);
    }
    outcome->done_changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(outcome->mutex);
  if (!outcome->done_changed.wait_for(lock, click_wait, [&] { return outcome->done; })) {
    lock.unlock();
    // Under the board's lock the setting has either been applied or never will be.
    Board::Lock hold(board_);
    board_.cancel(id);
    lock.lock();
    if (!outcome->done) {
      error = "the board did not take the setting in time";
      return 503;
    }
  }
  error = outcome->error;
  return error.empty() ? 200 : 400;
}

void HttpView::close(bool drain) {
  if (closed_.exchange(true)) return;
  if (drain) {
    // Each page connected gets what is still to come for it (the end of the run) first.
    uint64_t last = mirror_.version();
    std::unique_lock<std::mutex> lock(delivered_mutex_);
    delivered_changed_.wait_for(lock, drain_wait, [&] {
      return std::all_of(delivered_.begin(), delivered_.end(),
                         [last](const auto &d) { return d.second >= last; });
    });
  }
  stopping_ = true;
  mirror_.close();
  {
    std::unique_lock<std::mutex> lock(delivered_mutex_);
    delivered_changed_.wait_for(lock, end_wait, [&] { return delivered_.empty(); });
  }
  if (thread_.joinable()) {
    // A stop before the server runs would go unheard, and it would run for ever.
    while (!server_.is_running() && !listened_) std::this_thread::sleep_for(1ms);
    server_.stop();
    thread_.join();
  }
}

}  // namespace

}  // namespace boardsim

// The module's one entry (view/load.cpp).
extern "C" __attribute__((visibility("default"))) boardsim::View *boardsim_view_open(
    boardsim::Board &board, const std::string &address, std::string &error) {
  using namespace boardsim;
  std::optional<ViewAddress> a = parse_view_address(address, error);
  if (!a) return nullptr;
  auto view = std::make_unique<HttpView>(board, *a);
  if (error = view->start(); !error.empty()) return nullptr;
  return view.release();
}
