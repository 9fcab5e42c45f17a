#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wrenfold {

// The operator's addresses behind the More menu, from the packaged "more-config.json":
//   {"appStoreAddress": text, "invoiceAppStoreAddress": text, "contactEmail": text}
// Whether each is a usable address is judged where it is used.
struct MoreAddresses {
  std::string appStoreAddress;         // this application's store page (share, rate)
  std::string invoiceAppStoreAddress;  // the maker's other application's store page
  std::string contactEmail;            // the maker's mailbox

  // The packaged file, read once per process. A missing or malformed file is a fault of the
  // package and stops the process with a message naming the file. Main thread only.
  static const MoreAddresses& packaged();
  // None unless `json` is an object holding the three members as texts.
  static std::optional<MoreAddresses> decode(std::string_view json);
};

}  // namespace wrenfold
