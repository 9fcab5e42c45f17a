#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wrenfold {

// The ways of writing to the maker, in the order they are tried: the system's mail handler,
// then the Gmail, Outlook and Yahoo Mail applications.
inline const std::vector<std::string> kContactRoutes = {"mailto:", "googlegmail://co?to=", "ms-outlook://compose?to=",
                                                        "ymail://mail/compose?to="};

// Opens the first route, followed directly by `email`, that forms an address and that some
// installed application can open (Application::canOpen), and returns it. None, with nothing
// opened and nothing shown, when no route can be opened. Main thread only.
std::optional<std::string> openContactRoute(const std::string& email);

}  // namespace wrenfold
