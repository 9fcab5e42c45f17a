#pragma once

#include <array>
#include <string_view>

#include "platform/ui/Image.h"

namespace wrenfold {

// An entry of the More menu; its title is its raw value.
enum class MoreItem { share, rateUs, invoiceApp, contact };

// Every entry in the order the menu lists them.
inline constexpr std::array<MoreItem, 4> kMoreItems = {MoreItem::share, MoreItem::rateUs, MoreItem::invoiceApp,
                                                       MoreItem::contact};

// "Share", "Rate Us", "Invoice App", "Contact".
std::string_view moreItemTitle(MoreItem item);
// The "link.circle.fill" symbol, or the "invoice-app-icon" asset for the other application.
platform::ui::Image moreItemIcon(MoreItem item);

}  // namespace wrenfold
