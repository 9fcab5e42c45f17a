#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Fatal.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace platform::ui {

// The cells of a table or collection view: the classes registered per reuse identifier, the
// cells on screen by index path, and the cells waiting for reuse. A cell that scrolls off
// screen goes to the waiting list of its identifier and is handed out again by dequeue, so a
// long list keeps only about a screenful of cells. Main thread only.
template <typename Cell>
class ReusableCellStore {
 public:
  using Factory = std::function<std::shared_ptr<Cell>()>;

  void registerFactory(const std::string& identifier, Factory factory) { factories_[identifier] = std::move(factory); }
  bool isRegistered(const std::string& identifier) const { return factories_.count(identifier) != 0; }

  // A waiting cell of that identifier (after its prepareForReuse) or a new one. An identifier
  // that was never registered is a program fault and stops the process.
  std::shared_ptr<Cell> dequeue(const std::string& identifier) {
    auto& waiting = waiting_[identifier];
    if (!waiting.empty()) {
      auto cell = waiting.back();
      waiting.pop_back();
      cell->prepareForReuse();
      return cell;
    }
    auto factory = factories_.find(identifier);
    if (factory == factories_.end() || !factory->second) {
      fatalError("unable to dequeue a cell with identifier " + identifier +
                 " - must register a class or a layout prototype for the identifier");
    }
    auto cell = factory->second();
    if (!cell) fatalError("the cell factory for identifier " + identifier + " made no cell");
    cell->setReuseIdentifier(identifier);
    return cell;
  }

  const std::map<IndexPath, std::shared_ptr<Cell>>& visible() const { return visible_; }
  std::shared_ptr<Cell> visibleAt(IndexPath indexPath) const {
    auto found = visible_.find(indexPath);
    return found == visible_.end() ? nullptr : found->second;
  }

  // Sends the cell at `indexPath` (if any) back to waiting, so the next update makes it anew.
  void recycle(IndexPath indexPath) {
    auto found = visible_.find(indexPath);
    if (found == visible_.end()) return;
    retire(found->second);
    visible_.erase(found);
  }
  void recycleAll() {
    for (auto& [path, cell] : visible_) retire(cell);
    visible_.clear();
  }

  // Makes the cells on screen exactly those of `paths`: retires the others, asks `make` for
  // each missing one and adds it to `container`, then gives every cell its frame.
  void update(View& container, const std::vector<IndexPath>& paths, const std::function<Rect(IndexPath)>& frameFor,
              const std::function<std::shared_ptr<Cell>(IndexPath)>& make) {
    for (auto it = visible_.begin(); it != visible_.end();) {
      if (std::find(paths.begin(), paths.end(), it->first) == paths.end()) {
        retire(it->second);
        it = visible_.erase(it);
      } else {
        ++it;
      }
    }
    for (const IndexPath& path : paths) {
      auto& slot = visible_[path];
      if (!slot) {
        slot = make(path);
        if (!slot) fatalError("a data source returned no cell");
        container.addSubview(slot);
      }
      slot->setIndexPath(path);
      slot->setFrame(frameFor(path));
    }
  }

 private:
  void retire(const std::shared_ptr<Cell>& cell) {
    cell->removeFromSuperview();
    waiting_[cell->reuseIdentifier()].push_back(cell);
  }

  std::map<std::string, Factory> factories_;
  std::map<std::string, std::vector<std::shared_ptr<Cell>>> waiting_;
  std::map<IndexPath, std::shared_ptr<Cell>> visible_;
};

}  // namespace platform::ui
