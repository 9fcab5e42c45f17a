/*
 * Maps each More menu entry to its shown title and its icon.
 */
#include "app/ViewControllers/More/MoreItem.h"

namespace wrenfold {

std::string_view moreItemTitle(MoreItem item) {
  switch (item) {
    case MoreItem::share: return "Share";
    case MoreItem::rateUs: return "Rate Us";
    case MoreItem::invoiceApp: return "Invoice App";
    case MoreItem::contact: return "Contact";
  }
  // Reached only for a value outside the four enumerators, which gets an empty title.
  return "";
}

platform::ui::Image moreItemIcon(MoreItem item) {
  if (item == MoreItem::invoiceApp) return platform::ui::Image::asset("invoice-app-icon");
  // Every entry other than invoiceApp shares this one system symbol.
  return platform::ui::Image::systemSymbol("link.circle.fill");
}

}  // namespace wrenfold
