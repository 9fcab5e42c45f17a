#pragma once

#include <string>

namespace platform::services {

// Why an operation of the embedded tree store failed, in words fit for an operator.
struct StoreError {
  enum class Kind {
    none,
    badInput,         // the caller's path, key or value was refused; nothing changed
    damaged,          // the file's structure or a stored value failed its check
    notAStore,        // the file is not a tree store of this program
    cannotOpen,       // the file or its folder could not be opened or created
    cannotWrite,      // read-only file or file system, disk full, or an I/O error while writing
    busy,             // another process held the store for longer than the busy timeout
    unfinishedWrite,  // a killed writer's journal waits beside the file; only a writer rolls it back
  };
  Kind kind = Kind::none;
  std::string message;

  explicit operator bool() const { return kind != Kind::none; }
  // Whether only a restore from a backup can mend the store.
  bool needsRestore() const { return kind == Kind::damaged || kind == Kind::notAStore; }
};

}  // namespace platform::services
