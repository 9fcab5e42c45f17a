/*
 * Builds the tree document in one pass from build. The toolkit's snapshot is rewritten node by
 * node, and each node's members go through rewriteMembers, which swaps file paths and image
 * descriptions for addresses registered with the served files. Screens and hand-offs get entries
 * of their own. build fills views_ with every view by id before the rewrite so screenEntry can
 * reach a node's owning screen, and empties it afterwards so no view pointer outlives the call.
 */
#include "shell/window/TreeDocumentBuilder.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewSnapshot.h"
#include "platform/web/Url.h"

namespace shell {

namespace json = platform::json;
namespace ui = platform::ui;

namespace {

// The text must be strictly longer than the suffix, so a key that is just "File" or "Image" does
// not count; a bare "image" is matched separately.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A colour as Color::description() writes it: a name, or "#RRGGBBAA".
bool looksLikeColor(std::string_view text) {
  // The hex form needs exactly eight digits after '#': "#ff0000ff" passes and "#fff" does not,
  // since '#' is not a letter for the name form below.
  if (text.size() == 9 && text[0] == '#') {
    return std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  }
  return !text.empty() && std::isalpha(static_cast<unsigned char>(text[0])) &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

bool isImageKey(std::string_view key) { return key == "image" || endsWith(key, "Image"); }

// Maps each view id to its view, in the snapshot's child order; should two views share an id, the
// one visited later wins.
void indexViews(ui::View& view, std::unordered_map<int64_t, ui::View*>& out) {
  out[static_cast<int64_t>(view.viewId())] = &view;
  for (const auto& child : view.childrenForSnapshot()) indexViews(*child, out);
}

std::string_view presentationName(ui::ModalPresentationStyle style) {
  switch (style) {
    case ui::ModalPresentationStyle::PageSheet: return "pageSheet";
    case ui::ModalPresentationStyle::FullScreen: return "fullScreen";
    case ui::ModalPresentationStyle::OverFullScreen: return "overFullScreen";
  }
  // A style or state with no case here comes out as an empty name, not an error.
  return {};
}

std::string_view stateName(ui::Application::State state) {
  switch (state) {
    case ui::Application::State::Inactive: return "inactive";
    case ui::Application::State::Active: return "active";
    case ui::Application::State::Background: return "background";
  }
  return {};
}

// Adds what only the screen object itself knows to the toolkit's {kind, title}.
void describeScreen(const ui::ViewController& screen, json::Object& out) {
  // Used for both the screen-stack entries and the tree's screen objects; set replaces any
  // "class", "depth" or "presentation" the toolkit already put there.
  out.set("class", json::Value::string(screenClassName(screen)));
  if (auto* stack = dynamic_cast<const ui::NavigationController*>(&screen)) {
    out.set("depth", json::Value::integer(static_cast<int64_t>(stack->viewControllers().size())));
  }
  if (screen.presentingViewController()) {
    out.set("presentation", json::Value::string(std::string(presentationName(screen.modalPresentationStyle()))));
  }
}

}  // namespace

std::optional<std::filesystem::path> localFilePath(std::string_view text) {
  // This is a prefix test. The NUL check runs after percent decoding, so an escaped NUL is refused
  // as well as a raw one, and relative paths such as "a/b" are refused in both forms.
  if (text.rfind("file:", 0) == 0) {
    const auto address = platform::web::Url::parse(text);
    const auto path = address ? platform::web::percentDecode(address->path) : std::nullopt;
    if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(*path);
  }
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string_view::npos) return std::nullopt;
  return std::filesystem::path(text);
}

std::string screenClassName(const ui::ViewController& screen) {
  const char* mangled = typeid(screen).name();
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter; on failure status is
  // nonzero and the mangled name is used as it is.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Keeps what follows the last "::", so "app::HomeViewController" gives "HomeViewController"; a
  // name without "::" is returned whole.
  const size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

std::string treeImageDescription(const std::string& description) {
  static constexpr std::string_view kInline = "loaded:data:";
  if (description.rfind(kInline, 0) != 0) return description;
  std::string_view address = std::string_view(description).substr(kInline.size());
  std::string_view tint;
  // Only a suffix after the last '@' that reads as a colour counts as a tint; it is kept with its
  // '@' and left out of the payload and its checksum.
  if (const size_t at = address.rfind('@'); at != std::string_view::npos && looksLikeColor(address.substr(at + 1))) {
    tint = address.substr(at);
    address = address.substr(0, at);
  }
  const size_t comma = address.find(',');
  // A data address without a comma has no payload to shorten and stays as it was.
  if (comma == std::string_view::npos) return description;
  const std::string_view payload = address.substr(comma + 1);
  uint64_t checksum = 0xcbf29ce484222325ull;  // FNV-1a, 64 bits
  for (unsigned char c : payload) checksum = (checksum ^ c) * 0x100000001b3ull;
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(checksum));
  // For "loaded:data:image/png;base64,AAAA@red" the result is "loaded:data:image/png;base64,…4 #",
  // then the 16 hex digits of the checksum, then "@red".
  std::string out(kInline);
  out.append(address.substr(0, comma + 1));
  out += "\u2026";
  out += std::to_string(payload.size());
  out += " #";
  out += digest;
  out.append(tint);
  return out;
}

std::string TreeDocumentBuilder::imageAddress(const std::string& description, const std::string* file) {
  const size_t colon = description.find(':');
  // The kind is the text before the first colon; a description without a colon has no address.
  if (colon == std::string::npos) return {};
  const std::string kind = description.substr(0, colon);
  std::string rest = description.substr(colon + 1);
  // A loaded image is served from the image cache by the rest of its description with the tint
  // removed, so "loaded:data:…@red" is looked up as "data:…".
  if (kind == "loaded") {
    const size_t at = rest.rfind('@');
    if (at != std::string::npos && looksLikeColor(std::string_view(rest).substr(at + 1))) rest.resize(at);
    return files_.addressForCachedImage(rest);
  }
  // For other kinds, a non-empty sibling "<key>File" member wins over a lookup by name.
  if (file && !file->empty()) return files_.addressForFile(*file);
  const std::string name = rest.substr(0, rest.find('@'));
  // The name ends at the first '@'; kinds other than symbol and asset, or an image with no file,
  // give an empty address.
  const ui::Image image = kind == "symbol" ? ui::Image::systemSymbol(name) : kind == "asset" ? ui::Image::asset(name) : ui::Image();
  return image.file().empty() ? std::string() : files_.addressForFile(image.file());
}

json::Object TreeDocumentBuilder::rewriteMembers(const json::Object& members) {
  json::Object out;
  out.reserve(members.size() + 2);
  for (const auto& [key, value] : members) {
    if (key == "file" || endsWith(key, "File")) {
      // A file beside an image only helps find the image; any other file is served as
      // "<name>Url" with its "<name>Name" ("file" becomes "fileUrl", "videoFile" "videoUrl").
      const std::string prefix = key == "file" ? key : key.substr(0, key.size() - 4);
      const std::string* text = value.asString();
      const auto path = text ? localFilePath(*text) : std::nullopt;
      // The prefix test drops "imageFile" beside "image", because that file was only read to find
      // the image's address; a lone "videoFile" becomes "videoUrl" and "videoName". A value that
      // is not a local path is dropped as well, so no file key is ever copied through.
      if ((key == "file" || !members.find(prefix)) && path) {
        out.set(prefix + "Url", json::Value::string(files_.addressForFile(*path)));
        out.set(prefix + "Name", json::Value::string(path->filename().string()));
      }
      continue;
    }
    const std::string* description = value.asString();
    // Image keys with string values get the shortened description. Everything else is rewritten
    // recursively, so files and images nested in objects or arrays are treated the same way.
    out.appendUnique(key, isImageKey(key) && description ? json::Value::string(treeImageDescription(*description))
                                                         : rewriteValue(value));
    if (isImageKey(key) && description) {
      const std::string address = imageAddress(*description, members.findString(key + "File"));
      if (!address.empty()) out.set(key + "Url", json::Value::string(address));
    }
  }
  return out;
}

json::Value TreeDocumentBuilder::rewriteValue(const json::Value& value) {
  if (const json::Object* members = value.asObject()) return json::Value::object(rewriteMembers(*members));
  if (const json::Array* items = value.asArray()) {
    json::Array out;
    out.reserve(items->size());
    for (const auto& item : *items) out.push_back(rewriteValue(item));
    return json::Value::array(std::move(out));
  }
  return value;
}

json::Value TreeDocumentBuilder::rewriteNode(const json::Value& node) {
  const json::Object* members = node.asObject();
  if (!members) return node;
  json::Object plain;
  for (const auto& [key, value] : *members) {
    // Subviews and screen are held back from the generic rewrite: subviews recurse through
    // rewriteNode, and the screen needs the node's id.
    if (key != "subviews" && key != "screen") plain.appendUnique(key, value);
  }
  json::Object out = rewriteMembers(plain);

  const json::Value* id = members->find("id");
  if (const json::Value* screen = members->find("screen")) out.set("screen", screenEntry(*screen, id));

  // Only a boolean true hides a view. A hidden view keeps its own members, but its subviews are
  // left out, so the key is absent rather than empty.
  const bool hidden = members->find("hidden") && members->find("hidden")->asBool().value_or(false);
  const json::Value* subviews = members->find("subviews");
  if (!hidden && subviews && subviews->asArray()) {
    json::Array children;
    children.reserve(subviews->asArray()->size());
    for (const auto& child : *subviews->asArray()) children.push_back(rewriteNode(child));
    out.set("subviews", json::Value::array(std::move(children)));
  }
  return json::Value::object(std::move(out));
}

json::Value TreeDocumentBuilder::screenEntry(const json::Value& screen, const json::Value* viewId) {
  // Starts from the toolkit's screen object, or an empty one when it is not an object. The id must
  // be an exact 64-bit integer; a view missing from views_, or one with no owning controller,
  // leaves the entry as the toolkit wrote it.
  json::Object out = screen.asObject() ? *screen.asObject() : json::Object();
  const auto id = viewId ? viewId->exactInt64() : std::nullopt;
  auto found = id ? views_.find(*id) : views_.end();
  if (found != views_.end()) {
    if (auto controller = found->second->owningController()) describeScreen(*controller, out);
  }
  return json::Value::object(std::move(out));
}

json::Value TreeDocumentBuilder::handOffEntry(const HandOffRecord& record) {
  json::Object out{{"sequence", json::Value::integer(static_cast<int64_t>(record.sequence))}};
  // Open records carry only an address and whether it was handled; every other kind is written as
  // a share of items.
  if (record.kind == HandOffRecord::Kind::Open) {
    out.set("kind", json::Value::string("open"));
    out.set("address", json::Value::string(record.address));
    out.set("handled", json::Value::boolean(record.handled));
    return json::Value::object(std::move(out));
  }
  out.set("kind", json::Value::string("share"));
  json::Array items;
  for (const auto& item : record.items) {
    json::Object entry{{"text", json::Value::string(item)}};
    // An item that parses as a Url is an address, and one naming an existing regular file becomes
    // a file with a served url and name, so a "file:" address of a real file ends up as a file.
    // The error_code overload makes a failed check count as "not a file" instead of throwing.
    std::string kind = platform::web::Url::parse(item) ? "address" : "text";
    std::error_code failure;
    if (const auto path = localFilePath(item); path && std::filesystem::is_regular_file(*path, failure)) {
      kind = "file";
      entry.set("url", json::Value::string(files_.addressForFile(*path)));
      entry.set("name", json::Value::string(path->filename().string()));
    }
    entry.set("kind", json::Value::string(kind));
    items.push_back(json::Value::object(std::move(entry)));
  }
  out.set("items", json::Value::array(std::move(items)));
  return json::Value::object(std::move(out));
}

json::Value TreeDocumentBuilder::build(ui::Window& window, const HandOffLog& handOffs, ui::Application::State state) {
  const json::Value snapshot = ui::snapshotTree(window);
  // views_ is rebuilt from the live window after the snapshot is taken, and it must be filled
  // before the "tree" entry below calls rewriteNode.
  views_.clear();
  indexViews(window, views_);

  json::Array screens;
  for (const auto& screen : window.screenStack()) {
    json::Object entry{{"kind", json::Value::string(std::string(screen->kind()))},
                       {"title", json::Value::string(screen->title())}};
    if (screen->isViewLoaded()) entry.set("view", json::Value::integer(static_cast<int64_t>(screen->view()->viewId())));
    describeScreen(*screen, entry);
    screens.push_back(json::Value::object(std::move(entry)));
  }
  json::Array recent;
  for (const auto& record : handOffs.recent()) recent.push_back(handOffEntry(record));
  const auto focused = window.focusedView();
  const auto insets = ui::Window::kSafeAreaInsets;
  const ui::Rect frame = window.frame();

  // safeArea is listed as top, left, bottom, right; focusedView is null when nothing has focus.
  json::Object document{
      {"window", json::Value::object({{"width", json::Value::number(frame.width)},
                                      {"height", json::Value::number(frame.height)},
                                      {"safeArea", json::Value::array({json::Value::number(insets.top), json::Value::number(insets.left),
                                                                        json::Value::number(insets.bottom),
                                                                        json::Value::number(insets.right)})}})},
      {"application", json::Value::object({{"state", json::Value::string(std::string(stateName(state)))}})},
      {"focusedView", focused ? json::Value::integer(static_cast<int64_t>(focused->viewId())) : json::Value()},
      {"screens", json::Value::array(std::move(screens))},
      {"handOffCount", json::Value::integer(static_cast<int64_t>(handOffs.count()))},
      {"handOffs", json::Value::array(std::move(recent))},
      {"tree", rewriteNode(snapshot)},
  };
  // Cleared again so the raw view pointers are not kept past this call.
  views_.clear();
  return json::Value::object(std::move(document));
}

}  // namespace shell
