#include "shell/window/TextTreePrinter.h"

#include <cmath>
#include <cstdio>

#include "platform/runtime/QuotedText.h"

namespace shell {

namespace json = platform::json;

namespace {

std::string number(const json::Value& value) {
  const double n = value.exactDouble().value_or(0);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, n == std::floor(n) ? "%.0f" : "%.1f", n);
  return buffer;
}

// Texts on screen may come from pages and devices: quoted, they cannot steer the terminal.
std::string quote(const std::string& text) { return platform::quoted(text); }

// Long image descriptions ("loaded:data:…" with a whole picture inside) cut to a line's worth.
std::string shortened(const std::string& description) {
  constexpr size_t kLongest = 60;
  return description.size() <= kLongest ? description : description.substr(0, kLongest) + "...";
}

std::string frameText(const json::Value& node) {
  const json::Value* frame = node.find("frame");
  const json::Array* parts = frame ? frame->asArray() : nullptr;
  if (!parts || parts->size() != 4) return {};
  std::string text = "(";
  text.append(number((*parts)[0])).append(",").append(number((*parts)[1]));
  text.append(" ").append(number((*parts)[2])).append("x").append(number((*parts)[3])).append(")");
  return text;
}

std::string titledList(const json::Value& node, std::string_view list, const char* markKey) {
  const json::Value* entries = node.find(list);
  if (!entries || !entries->asArray()) return {};
  std::string out;
  for (const auto& entry : *entries->asArray()) {
    const std::string* title = entry.findString("title");
    if (!out.empty()) out += " | ";
    out += title ? platform::escaped(*title) : "?";
    if (entry.isTrue(markKey)) out += "*";
  }
  return "[" + out + "]";
}

// The words that describe the node, or empty for a plain unnamed container.
std::string describe(const json::Value& node) {
  const std::string kind = node.findString("kind") ? *node.findString("kind") : "view";
  std::string details;
  auto add = [&](const std::string& word) {
    if (word.empty()) return;
    if (!details.empty()) details += ' ';
    details += word;
  };
  if (const json::Value* screen = node.find("screen")) {
    const std::string* screenClass = screen->findString("class");
    std::string words = "<";
    words += screenClass ? platform::escaped(*screenClass) : "screen";
    if (const std::string* title = screen->findString("title"); title && !title->empty())
      words.append(" ").append(quote(*title));
    if (const json::Value* depth = screen->find("depth")) words.append(" depth ").append(number(*depth));
    if (const std::string* presentation = screen->findString("presentation")) words.append(" ").append(*presentation);
    add(words + ">");
  }
  if (kind == "alert") {
    if (const std::string* title = node.findString("title")) add(quote(*title));
    if (const std::string* message = node.findString("message")) add(quote(*message));
    add(titledList(node, "actions", "preferred"));
  } else {
    if (const std::string* shown = node.findString("text")) add(quote(*shown));
    if (const std::string* title = node.findString("title")) add(quote(*title));
  }
  const std::string* typed = node.findString("text");
  if (const std::string* placeholder = node.findString("placeholder"); placeholder && (!typed || typed->empty())) {
    add("placeholder " + quote(*placeholder));
  }
  if (const std::string* image = node.findString("image"); image && *image != "none") {
    add(platform::escaped(shortened(*image)));
  }
  if (kind == "tabBar") add(titledList(node, "items", "selected"));
  if (const json::Value* on = node.find("on")) add(on->asBool().value_or(false) ? "on" : "off");
  if (node.isTrue("selected")) add("selected");
  if (node.isTrue("focused")) add("focused");
  if (node.isTrue("animating")) add("animating");
  if (const json::Value* enabled = node.find("enabled"); enabled && !enabled->asBool().value_or(true)) add("disabled");
  if (node.isTrue("tappable")) add("tappable");
  if (const json::Value* rows = node.find("rowsPerSection"); rows && rows->asArray()) {
    std::string counts;
    for (const auto& count : *rows->asArray()) {
      if (!counts.empty()) counts += ',';
      counts += number(count);
    }
    add("rows " + counts);
  }
  if (const json::Value* path = node.find("indexPath"); path && path->asArray() && path->asArray()->size() == 2) {
    add("row " + number((*path->asArray())[0]) + "." + number((*path->asArray())[1]));
  }
  if (const json::Value* offset = node.find("contentOffset");
      offset && offset->asArray() && offset->asArray()->size() == 2) {
    add("offset " + number((*offset->asArray())[1]));
  }
  const std::string* identifier = node.findString("identifier");
  if (kind == "view" && !identifier && details.empty()) return {};
  std::string head = kind;
  if (identifier) head += "#" + platform::escaped(*identifier);
  return head + (details.empty() ? "" : " " + details) + " " + frameText(node);
}

void printNode(const json::Value& node, int depth, std::string& out) {
  if (node.isTrue("hidden")) return;
  const std::string line = describe(node);
  if (!line.empty()) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += line + "\n";
    ++depth;
  }
  const json::Value* subviews = node.find("subviews");
  if (!subviews || !subviews->asArray()) return;
  for (const auto& child : *subviews->asArray()) printNode(child, depth, out);
}

}  // namespace

std::string printTree(const json::Value& document) {
  std::string out;
  if (const json::Value* version = document.find("version")) out += "version " + number(*version) + "\n";
  if (const json::Value* tree = document.find("tree")) printNode(*tree, 0, out);
  const json::Value* handOffs = document.find("handOffs");
  if (handOffs && handOffs->asArray() && !handOffs->asArray()->empty()) {
    out += "hand-offs\n";
    for (const auto& record : *handOffs->asArray()) {
      const std::string* kind = record.findString("kind");
      if (kind && *kind == "open") {
        out += "  open " + platform::escaped(record.findString("address") ? *record.findString("address") : "") + "\n";
        continue;
      }
      std::string items;
      if (const json::Value* list = record.find("items"); list && list->asArray()) {
        for (const auto& item : *list->asArray()) {
          if (const std::string* shown = item.findString("text")) items.append(" ").append(quote(*shown));
        }
      }
      out += "  share" + items + "\n";
    }
  }
  return out;
}

}  // namespace shell
