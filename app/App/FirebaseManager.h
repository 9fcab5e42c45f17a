#pragma once

#include <functional>
#include <vector>

#include "app/App/LandingViewController.h"

namespace wrenfold {

// Signs in anonymously and, once signed in, runs the remote loads of start-up. Stateless.
class FirebaseManager {
 public:
  using LocalError = LandingViewController::LocalError;

  // Created on first use, kept until the process ends.
  static FirebaseManager& shared();

  // Asks the configured sign-in service to sign in anonymously and writes "sign In
  // Anonymously" when it answers, whatever the outcome. When the sign-in fails, `completion`
  // gets [firebaseLogin] on the main thread and nothing else is loaded. When it succeeds, the
  // remote configuration (stored as Utility::shared().adminConfig; none available adds
  // adminConfig) and the sticker catalogue (whose failure adds nothing) are loaded together,
  // and `completion` gets the collected errors on the default-priority background queue once
  // both have answered. Call on the main thread; `completion` must touch nothing but its own
  // data. A load that never answers leaves the completion waiting.
  void signIn(std::function<void(std::vector<LocalError>)> completion);
};

}  // namespace wrenfold
