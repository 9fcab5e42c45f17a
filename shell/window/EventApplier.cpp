/*
 * Turns one event from the page, a JSON object whose "type" names it, into the matching user
 * action on the window. It answers with an empty EventOutcome on success, or a status and message
 * when refused. apply() checks the size, parses, lays the window out and dispatches on "type".
 * Each handler first rejects unexpected members, then checks its own members' values, then finds
 * its view through findTarget or the CellPlacements record, and only then calls the view's or
 * screen's user method. So a malformed event gets 400 before any 404, 409 or 422 about the window.
 */
#include "shell/window/EventApplier.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "platform/services/permissions/RemotePushes.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/DocumentPickerController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/PlayerViewController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "shell/window/CellPlacements.h"

namespace shell {

namespace json = platform::json;
namespace ui = platform::ui;

namespace {

EventOutcome refuse(int status, std::string message) { return {status, std::move(message)}; }

// Gives "view 12", or "view 12 (save)" when the view has an identifier, for refusal messages.
std::string viewName(const ui::View& view) {
  std::string name = "view " + std::to_string(view.viewId());
  if (!view.identifier().empty()) name += " (" + view.identifier() + ")";
  return name;
}

// A refusal when `event` holds a member other than `allowed` ("type" is always allowed).
std::optional<EventOutcome> unknownMember(const json::Object& event, std::initializer_list<std::string_view> allowed) {
  // Only the first unexpected member is named; with an empty `allowed`, any member besides "type"
  // is refused.
  for (const auto& [key, value] : event) {
    if (key == "type") continue;
    bool known = false;
    for (std::string_view name : allowed) known = known || key == name;
    if (!known) return refuse(400, "unknown member \"" + key + "\" for this event");
  }
  return std::nullopt;
}

struct Target {
  std::shared_ptr<ui::View> view;
  EventOutcome refusal;
};

// The id of the view the event names.
std::optional<uint64_t> viewMember(const json::Object& event, EventOutcome& refusal) {
  const json::Value* id = event.find("view");
  if (!id) {
    refusal = refuse(400, "the event names no view (member \"view\")");
    return std::nullopt;
  }
  const auto number = id->exactInt64();
  // Missing, non-integer, zero and negative ids are all refused with 400, before the window is
  // searched.
  if (!number || *number <= 0) {
    refusal = refuse(400, "\"view\" must be a view id (a positive integer)");
    return std::nullopt;
  }
  return static_cast<uint64_t>(*number);
}

// `view` when it is shown and not covered by a screen presented over it.
Target shownTarget(ui::Window& window, std::shared_ptr<ui::View> view) {
  // A hidden view (or one under a hidden ancestor, going by the method's name) is refused before
  // the presented-screen check.
  if (view->isHiddenInTree()) return {nullptr, refuse(409, viewName(*view) + " is hidden")};
  // Only a loaded topmost controller is checked; the view must be that controller's view or lie
  // inside it, so a view behind a presented alert or sheet is refused with 409.
  if (auto top = window.topmostViewController(); top && top->isViewLoaded()) {
    auto topView = top->view();
    if (view != topView && !view->isDescendant(*topView)) {
      return {nullptr, refuse(409, viewName(*view) + " is covered by a presented screen")};
    }
  }
  return {std::move(view), {}};
}

// The view the event names, shown and not covered by a screen presented over it.
Target findTarget(ui::Window& window, const json::Object& event) {
  EventOutcome refusal;
  const auto id = viewMember(event, refusal);
  if (!id) return {nullptr, refusal};
  auto view = window.findView(*id);
  if (!view) return {nullptr, refuse(404, "no view " + std::to_string(*id) + " in the window")};
  return shownTarget(window, std::move(view));
}

// A refusal when the view, or a view it lies in, takes no touches or is a disabled control.
std::optional<EventOutcome> notInteractive(const ui::View& view) {
  // Walks from the view up to the window's root, so a disabled control or a view that takes no
  // touches anywhere above the target refuses it, and the message names that ancestor.
  for (const ui::View* v = &view; v; v = v->superview()) {
    if (!v->isUserInteractionEnabled()) return refuse(409, viewName(*v) + " does not take touches");
    const auto* control = dynamic_cast<const ui::Control*>(v);
    if (control && !control->isEnabled()) return refuse(409, viewName(*v) + " is disabled");
  }
  return std::nullopt;
}

// The screen of type `Screen` that the view belongs to (an alert, a share sheet), or null.
template <typename Screen>
std::shared_ptr<Screen> owningScreen(ui::View& view) {
  // Climbs superviews until one's owning controller is of type Screen, so a button deep inside an
  // alert still finds the alert.
  for (ui::View* v = &view; v; v = v->superview()) {
    if (auto screen = std::dynamic_pointer_cast<Screen>(v->owningController())) return screen;
  }
  return nullptr;
}

// Whether an event is a touch, which a view that takes no touches (or a disabled control)
// refuses.
enum class Touch { Required, NotRequired };

// The view an event is aimed at, as the class the event needs.
template <typename V>
struct Aimed {
  std::shared_ptr<ui::View> view;  // null when refused
  V* as = nullptr;
  EventOutcome refusal;
};

// What the events aimed at one view check first: the view the event names (findTarget), of
// class `V` (else 422 "<view> <notOfClass>"), taking touches when `touch` says so.
template <typename V>
Aimed<V> aimedAt(ui::Window& window, const json::Object& event, std::string_view notOfClass, Touch touch) {
  // Refusals come in this order: 400 for a bad id, 404 when it is not in the window, 409 when
  // hidden or covered, 422 for the wrong class, then 409 when it takes no touches.
  Target target = findTarget(window, event);
  if (!target.view) return {nullptr, nullptr, target.refusal};
  auto* as = dynamic_cast<V*>(target.view.get());
  if (!as) return {nullptr, nullptr, refuse(422, viewName(*target.view) + " " + std::string(notOfClass))};
  if (touch == Touch::Required) {
    if (auto bad = notInteractive(*target.view)) return {nullptr, nullptr, *bad};
  }
  return {std::move(target.view), as, {}};
}

// The screen of type `Screen` that the view the event names belongs to (else 422 "<view>
// <notPartOf>").
template <typename Screen>
struct AimedScreen {
  std::shared_ptr<Screen> screen;  // null when refused
  EventOutcome refusal;
};

template <typename Screen>
AimedScreen<Screen> screenAimedAt(ui::Window& window, const json::Object& event, std::string_view notPartOf) {
  Target target = findTarget(window, event);
  // Screen events do not go through notInteractive: only the view's presence, visibility and
  // owning screen are checked.
  if (!target.view) return {nullptr, target.refusal};
  auto screen = owningScreen<Screen>(*target.view);
  if (!screen) return {nullptr, refuse(422, viewName(*target.view) + " " + std::string(notPartOf))};
  return {std::move(screen), {}};
}

std::optional<size_t> indexMember(const json::Object& event) {
  const json::Value* index = event.find("index");
  // Missing, non-integer and negative indexes all give none; each caller turns that into its own
  // 400 message.
  const auto number = index ? index->exactInt64() : std::nullopt;
  if (!number || *number < 0) return std::nullopt;
  return static_cast<size_t>(*number);
}

std::optional<ui::Point> pointMember(const json::Value* value) {
  const json::Array* pair = value ? value->asArray() : nullptr;
  // The value must be an array of exactly two finite numbers, as in [0, 320.5]; a non-finite value
  // or a third element gives none.
  if (!pair || pair->size() != 2) return std::nullopt;
  const auto x = (*pair)[0].exactDouble();
  const auto y = (*pair)[1].exactDouble();
  if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
  return ui::Point{*x, *y};
}

// A tap on the view the event names; a view of a table cell that a reload has redrawn since
// the document the tap was aimed at (member "version") is found again in its row.
EventOutcome tap(ui::Window& window, const json::Object& event, const CellPlacements* placements) {
  // Member values are checked before the window is consulted, so a bad "version" gives 400 even
  // when the view is gone.
  if (auto bad = unknownMember(event, {"view", "version"})) return *bad;
  std::optional<uint64_t> version;
  if (const json::Value* value = event.find("version")) {
    const auto number = value->exactInt64();
    // Version 0 is refused: the channel's documents start at version 1.
    if (!number || *number <= 0) return refuse(400, "\"version\" must be a tree document's version");
    version = static_cast<uint64_t>(*number);
  }
  EventOutcome refusal;
  const auto id = viewMember(event, refusal);
  if (!id) return refusal;
  // Without a record, or for a view not in a recorded item cell, aim gives none and the tap goes
  // to the view by its id.
  std::optional<CellPlacements::Aim> aim = placements ? placements->aim(window, *id, version) : std::nullopt;
  // A view set means the tap is redirected; no view means the record refused the tap.
  if (aim && !aim->view) return aim->refusal;
  // The redirected view is checked only for being shown and uncovered, since its id may differ
  // from the one the event named.
  Target target = aim ? shownTarget(window, aim->view) : findTarget(window, event);
  if (!target.view) return target.refusal;
  if (auto bad = notInteractive(*target.view)) return *bad;
  // deliverTap's false result means nothing on or above the view took the tap.
  if (!ui::deliverTap(*target.view)) return refuse(409, "nothing takes a tap at " + viewName(*target.view));
  return {};
}

EventOutcome type(ui::Window& window, const json::Object& event) {
  if (auto bad = unknownMember(event, {"view", "text"})) return *bad;
  const std::string* text = event.findString("text");
  // The text replaces the whole content; a missing or non-string "text" is refused before any view
  // is looked up.
  if (!text) return refuse(400, "\"text\" must be the field's whole new text");
  Target target = findTarget(window, event);
  if (!target.view) return target.refusal;
  auto* field = dynamic_cast<ui::TextField*>(target.view.get());
  auto* textView = dynamic_cast<ui::TextView*>(target.view.get());
  // A text field is tried first, then a text view; anything else is 422.
  if (!field && !textView) return refuse(422, viewName(*target.view) + " is not a text field or text view");
  if (auto bad = notInteractive(*target.view)) return *bad;
  // Only text views are checked for being editable here; a field's own refusal shows up as
  // userEditedText returning false.
  if (textView && !textView->isEditable()) return refuse(409, viewName(*target.view) + " is not editable");
  // False means the view would not become first responder, so the text was not taken.
  const bool taken = field ? field->userEditedText(*text) : textView->userEditedText(*text);
  if (!taken) return refuse(409, viewName(*target.view) + " did not take focus");
  return {};
}

EventOutcome pressReturn(ui::Window& window, const json::Object& event) {
  if (auto bad = unknownMember(event, {"view"})) return *bad;
  // Pressing return is not a touch, so a field under a view that takes no touches can still get
  // it, but it must already have focus.
  auto field = aimedAt<ui::TextField>(window, event, "is not a text field", Touch::NotRequired);
  if (!field.view) return field.refusal;
  if (!field.as->isFirstResponder()) return refuse(409, viewName(*field.view) + " does not have focus");
  field.as->userPressedReturn();
  return {};
}

EventOutcome scroll(ui::Window& window, const json::Object& event) {
  if (auto bad = unknownMember(event, {"view", "offset", "decelerate", "restOffset"})) return *bad;
  const auto offset = pointMember(event.find("offset"));
  if (!offset) return refuse(400, "\"offset\" must be [x, y] in points");
  bool decelerate = false;
  if (const json::Value* flag = event.find("decelerate")) {
    // Any non-boolean "decelerate", such as 1 or "true", is refused.
    if (!flag->asBool()) return refuse(400, "\"decelerate\" must be true or false");
    decelerate = *flag->asBool();
  }
  std::optional<ui::Point> rest;
  if (const json::Value* restValue = event.find("restOffset")) {
    rest = pointMember(restValue);
    if (!rest) return refuse(400, "\"restOffset\" must be [x, y] in points");
    // A resting offset without deceleration would have nowhere to go, so the pair is refused. For
    // {"offset": [0, 300], "decelerate": true} with no "restOffset", deceleration ends at [0,
    // 300].
    if (!decelerate) return refuse(400, "\"restOffset\" needs \"decelerate\": true");
  }
  auto scrollView = aimedAt<ui::ScrollView>(window, event, "does not scroll", Touch::Required);
  if (!scrollView.view) return scrollView.refusal;
  // Dragging always ends at "offset"; deceleration, when asked for, follows and ends at
  // "restOffset" or, failing that, at "offset".
  scrollView.as->userEndedDragging(*offset, decelerate);
  if (decelerate) scrollView.as->userEndedDecelerating(rest.value_or(*offset));
  return {};
}

EventOutcome chooseTab(ui::Window& window, const json::Object& event) {
  if (auto bad = unknownMember(event, {"view", "index"})) return *bad;
  const auto index = indexMember(event);
  if (!index) return refuse(400, "\"index\" must be a tab's position (0 for the first)");
  auto bar = aimedAt<ui::TabBar>(window, event, "is not a tab bar", Touch::Required);
  if (!bar.view) return bar.refusal;
  // For a bar of 3 tabs, index 3 gives 422 "the tab bar has 3 tabs, no tab 3".
  if (*index >= bar.as->items().size()) {
    return refuse(422, "the tab bar has " + std::to_string(bar.as->items().size()) + " tabs, no tab " + std::to_string(*index));
  }
  bar.as->userTappedItem(*index);
  return {};
}

EventOutcome alertAction(ui::Window& window, const json::Object& event) {
  if (auto bad = unknownMember(event, {"view", "index"})) return *bad;
  const auto index = indexMember(event);
  if (!index) return refuse(400, "\"index\" must be a button's position (0 for the first)");
  auto [alert, refusal] = screenAimedAt<ui::AlertController>(window, event, "is not part of an alert or action sheet");
  if (!alert) return refusal;
  // The index counts the alert's actions from 0, so an alert with 2 buttons refuses index 2 with
  // 422.
  if (*index >= alert->actions().size()) {
    return refuse(422, "the alert has " + std::to_string(alert->actions().size()) + " buttons, no button " +
                           std::to_string(*index));
  }
  alert->userSelectedAction(*index);
  return {};
}

EventOutcome finishShare(ui::Window& window, const json::Object& event) {
  if (auto bad = unknownMember(event, {"view", "completed"})) return *bad;
  const json::Value* completed = event.find("completed");
  // Both a missing and a non-boolean "completed" are refused; true reports the share as done,
  // false as cancelled.
  if (!completed || !completed->asBool()) return refuse(400, "\"completed\" must be true or false");
  auto [sheet, refusal] = screenAimedAt<ui::ShareSheet>(window, event, "is not part of a share sheet");
  if (!sheet) return refusal;
  sheet->userFinished(*completed->asBool());
  return {};
}

EventOutcome pick(ui::Window& window, const json::Object& event, const EventApplier::UploadLookup& uploads) {
  if (auto bad = unknownMember(event, {"view", "uploads"})) return *bad;
  const json::Value* listed = event.find("uploads");
  const json::Array* numbers = listed ? listed->asArray() : nullptr;
  if (!numbers || numbers->empty()) return refuse(400, "\"uploads\" must list the numbers of the uploaded files");
  std::vector<std::string> files;
  // Every number is resolved before the view is looked up, and the first unknown one refuses the
  // whole event with 404, so the picker never gets a partial list.
  for (const auto& number : *numbers) {
    const std::string* text = number.asString();
    if (!text) return refuse(400, "an upload's number is given as text");
    // With no lookup set, every number is unknown.
    auto copy = uploads ? uploads(*text) : std::nullopt;
    if (!copy) return refuse(404, "no upload " + *text);
    files.push_back(copy->string());
  }
  Target target = findTarget(window, event);
  if (!target.view) return target.refusal;
  // The image picker is tried first and takes exactly one file; a document picker takes the whole
  // list in the given order.
  if (auto picker = owningScreen<ui::ImagePickerController>(*target.view)) {
    if (files.size() != 1) return refuse(422, "the photo library gives one file at a time");
    picker->userPicked(files.front());
    return {};
  }
  if (auto picker = owningScreen<ui::DocumentPickerController>(*target.view)) {
    picker->userPicked(std::move(files));
    return {};
  }
  return refuse(422, viewName(*target.view) + " is not part of a picker");
}

EventOutcome cancelPick(ui::Window& window, const json::Object& event) {
  if (auto bad = unknownMember(event, {"view"})) return *bad;
  Target target = findTarget(window, event);
  if (!target.view) return target.refusal;
  // The image picker is tried first, as in pick, so a view inside both kinds of picker cancels the
  // image picker.
  if (auto picker = owningScreen<ui::ImagePickerController>(*target.view)) {
    picker->userCancelled();
    return {};
  }
  if (auto picker = owningScreen<ui::DocumentPickerController>(*target.view)) {
    picker->userCancelled();
    return {};
  }
  return refuse(422, viewName(*target.view) + " is not part of a picker");
}

EventOutcome closePlayer(ui::Window& window, const json::Object& event) {
  if (auto bad = unknownMember(event, {"view"})) return *bad;
  auto [player, refusal] = screenAimedAt<ui::PlayerViewController>(window, event, "is not part of a player");
  if (!player) return refusal;
  player->userClosed();
  return {};
}

// A push message from outside (`wrenfold push`), handed on to the process's messaging.
EventOutcome push(const json::Object& event) {
  // "topic", "title" and "body" are required texts; "data" is optional but must be an object when
  // given.
  if (auto bad = unknownMember(event, {"topic", "title", "body", "data"})) return *bad;
  for (const char* name : {"topic", "title", "body"}) {
    if (!event.findString(name)) return refuse(400, std::string("\"") + name + "\" must be a text");
  }
  if (const json::Value* data = event.find("data"); data && !data->asObject()) {
    return refuse(400, "\"data\" must be an object");
  }
  // The posted message is the event as sent, without its "type" member.
  json::Object message = event;
  message.erase("type");
  ui::NotificationCenter::shared().post(platform::services::kRemotePushNotification,
                                        json::Value::object(std::move(message)));
  return {};
}

}  // namespace

EventOutcome EventApplier::apply(std::string_view body) {
  // Checked on the raw bytes before parsing, so an oversized body is never parsed.
  if (body.size() > kMaxEventBytes) return refuse(413, "an event is at most " + std::to_string(kMaxEventBytes) + " bytes");
  const auto parsed = json::parse(body);
  if (!parsed.ok()) return refuse(400, "the event is not JSON: " + parsed.error());
  return apply(parsed.value());
}

EventOutcome EventApplier::apply(const json::Value& value) {
  const json::Object* event = value.asObject();
  if (!event) return refuse(400, "an event is a JSON object");
  // Views a reload has marked to be redrawn are in their places again before the event is
  // checked against them.
  window_.layoutIfNeeded();
  const std::string* kind = event->findString("type");
  if (!kind) return refuse(400, "the event has no \"type\"");

  // Each type goes to one handler; the names are matched exactly, so "Tap" is an unknown type.
  if (*kind == "tap") return tap(window_, *event, placements_);
  if (*kind == "type") return type(window_, *event);
  if (*kind == "return") return pressReturn(window_, *event);
  if (*kind == "scroll") return scroll(window_, *event);
  if (*kind == "tab") return chooseTab(window_, *event);
  if (*kind == "alertAction") return alertAction(window_, *event);
  if (*kind == "share") return finishShare(window_, *event);
  if (*kind == "pick") return pick(window_, *event, uploads_);
  if (*kind == "cancelPick") return cancelPick(window_, *event);
  if (*kind == "closePlayer") return closePlayer(window_, *event);
  if (*kind == "push") return push(*event);
  if (*kind == "becomeActive" || *kind == "resignActive") {
    // These two events take no members besides "type"; any other member gives 400.
    if (auto bad = unknownMember(*event, {})) return *bad;
    if (*kind == "becomeActive") {
      application_.becomeActive();
    } else {
      application_.resignActive();
    }
    return {};
  }
  // Only reached when no handler matched; the type is echoed back in the message.
  return refuse(400, "unknown event type \"" + *kind + "\"");
}

}  // namespace shell
