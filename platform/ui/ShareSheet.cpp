/*
 * Presents a full-window view that describes the item list. userFinished dismisses the sheet and
 * then passes the result to the completion.
 */
#include "platform/ui/ShareSheet.h"

namespace platform::ui {
namespace {

class ShareSheetView : public View {
 public:
  ShareSheetView(std::vector<std::string> items)
      : View(Rect{0, 0, kWindowSize.width, kWindowSize.height}), items_(std::move(items)) {}
  std::string_view kind() const override { return "shareSheet"; }
  void describe(json::Object& out) const override {
    View::describe(out);
    json::Array items;
    for (const auto& item : items_) items.push_back(json::Value::string(item));
    out.set("items", json::Value::array(std::move(items)));
  }

 private:
  std::vector<std::string> items_;
};

}  // namespace

ShareSheet::ShareSheet(std::vector<std::string> items) : items_(std::move(items)) {}

void ShareSheet::userFinished(bool completed) {
  auto keepAlive = shared_from_this();
  // Copied before the dismissal, so the lambda runs the completion set at this moment and needs no
  // access to the sheet.
  auto completion = completion_;
  dismiss(true, [completion, completed] {
    if (completion) completion(completed);
  });
}

void ShareSheet::loadView() { setView(std::make_shared<ShareSheetView>(items_)); }

}  // namespace platform::ui
