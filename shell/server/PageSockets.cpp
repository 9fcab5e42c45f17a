#include "shell/server/PageSockets.h"

#include "platform/json/JsonValue.h"
#include "platform/runtime/BindWeak.h"
#include "shell/server/ShellAnswers.h"

namespace shell {

namespace json = platform::json;
namespace net = platform::net;

namespace {

std::string messageText(json::Object members) {
  return json::serialize(json::Value::object(std::move(members))).value_or("{}");
}

// {"type":"error","status":400,"error":"…"}, with the id of the message it answers when known.
std::string errorMessage(int status, std::string_view error, const json::Value* id = nullptr) {
  json::Object members{{"type", json::Value::string("error")}};
  if (id) members.set("id", *id);
  members.set("status", json::Value::integer(status));
  members.set("error", json::Value::string(std::string(error)));
  return messageText(std::move(members));
}

std::string documentMessage(const std::string& document) {
  std::string out = "{\"type\":\"document\",\"document\":";
  out += document;
  out += '}';
  return out;
}

}  // namespace

// One socket's handler: passes what the connection says to the registry under its slot.
class PageSockets::Socket final : public net::WebSocketHandler {
 public:
  Socket(PageSockets& owner, uint64_t id) : owner_(owner), id_(id) {}

  void opened(std::shared_ptr<net::WebSocket> socket) override { owner_.opened(id_, std::move(socket)); }
  void received(std::string text) override { owner_.received(id_, text); }
  std::string refusal(int status, std::string_view reason) override { return errorMessage(status, reason); }
  void closed() override { owner_.closed(id_); }

 private:
  // The server that calls this handler stops before the registry goes.
  PageSockets& owner_;
  const uint64_t id_;
};

PageSockets::PageSockets(TreeChannel& channel, EventHandler events, size_t maxSockets)
    : channel_(channel), events_(std::move(events)), maxSockets_(maxSockets) {
  subscription_ = channel_.subscribe([this](const PublishedTree& tree) {
    std::lock_guard lock(mutex_);
    for (auto& [id, slot] : slots_) sendNewer(slot, tree, false);
  });
}

PageSockets::~PageSockets() { closeAll(); }

net::HeadVerdict PageSockets::upgrade(const net::HttpRequestHead& head) {
  if (!head.webSocketUpgrade) {
    auto refused = errorAnswer(426, "this address takes a WebSocket");
    refused.fields.set("Upgrade", "websocket");
    return net::HeadVerdict::refuse(std::move(refused));
  }
  uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return net::HeadVerdict::refuse(errorAnswer(503, "the application is stopping"));
    if (slots_.size() >= maxSockets_) {
      return net::HeadVerdict::refuse(
          errorAnswer(503, "too many open sockets (at most " + std::to_string(maxSockets_) + ")"));
    }
    // The slot is taken before the socket exists; the handler frees it whatever happens.
    id = nextSlot_++;
    slots_.emplace(id, Slot{});
  }
  net::WebSocketOptions options;
  securePageAnswer(options.fields);
  options.maxMessageBytes = kMaxEventBytes;
  return net::HeadVerdict::upgrade(std::make_shared<Socket>(*this, id), std::move(options));
}

void PageSockets::closeAll() {
  subscription_.reset();
  std::map<uint64_t, Slot> open;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    open = slots_;
  }
  for (auto& [id, slot] : open) {
    if (slot.socket) slot.socket->close();
  }
}

void PageSockets::opened(uint64_t id, std::shared_ptr<net::WebSocket> socket) {
  bool closeNow = false;
  {
    std::lock_guard lock(mutex_);
    const auto slot = slots_.find(id);
    if (slot == slots_.end()) return;
    slot->second.socket = socket;
    closeNow = closed_;
    if (!closeNow) sendNewer(slot->second, channel_.latest(), true);
  }
  if (closeNow) socket->close();
}

void PageSockets::closed(uint64_t id) {
  std::lock_guard lock(mutex_);
  slots_.erase(id);
}

void PageSockets::sendDocument(uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto slot = slots_.find(id);
  if (slot == slots_.end() || !slot->second.socket) return;
  const PublishedTree tree = channel_.latest();
  if (!tree.json) {
    slot->second.socket->send(errorMessage(503, "the window has not been drawn yet"));
    return;
  }
  slot->second.sent = 0;
  sendNewer(slot->second, tree, true);
}

void PageSockets::received(uint64_t id, const std::string& text) {
  std::shared_ptr<net::WebSocket> socket;
  {
    std::lock_guard lock(mutex_);
    const auto slot = slots_.find(id);
    if (slot == slots_.end() || !slot->second.socket) return;
    socket = slot->second.socket;
  }
  const auto parsed = json::parse(text);
  const json::Object* message = parsed.ok() ? parsed.value().asObject() : nullptr;
  const std::string* type = message ? message->findString("type") : nullptr;
  if (!type) {
    socket->send(errorMessage(400, "a message is a JSON object with a \"type\""));
    return;
  }
  if (*type == "document") return sendDocument(id);
  const json::Value* messageId = message->find("id");
  if (*type != "event") {
    socket->send(errorMessage(400, "unknown message type \"" + *type + "\"", messageId));
    return;
  }
  const json::Value* event = message->find("event");
  auto body = event && event->asObject() ? json::serialize(*event) : std::nullopt;
  if (!body) {
    socket->send(errorMessage(400, "an event message holds the event as an object in \"event\"", messageId));
    return;
  }
  const json::Value replyId = messageId ? *messageId : json::Value();
  events_(std::move(*body), platform::bindWeak(
                                [replyId](net::WebSocket& socket, std::optional<EventReply> reply) {
                                  if (!reply) {
                                    socket.send(errorMessage(503, "the application did not answer", &replyId));
                                    return;
                                  }
                                  json::Object members{{"type", json::Value::string("reply")}, {"id", replyId}};
                                  members.set("status", json::Value::integer(reply->status));
                                  members.set("applied", json::Value::boolean(reply->status == 200));
                                  members.set("version", json::Value::integer(static_cast<int64_t>(reply->version)));
                                  if (reply->status != 200) members.set("error", json::Value::string(reply->message));
                                  socket.send(messageText(std::move(members)));
                                },
                                socket));
}

void PageSockets::sendNewer(Slot& slot, const PublishedTree& tree, bool whole) {
  if (!slot.socket || !tree.json || tree.version <= slot.sent) return;
  // Changes that outweigh the document (a new screen in place of another) go as the document.
  const bool follows = !whole && tree.changes && slot.sent + 1 == tree.version && tree.changes->size() < tree.json->size();
  slot.sent = tree.version;
  slot.socket->send(follows ? *tree.changes : documentMessage(*tree.json));
}

}  // namespace shell
