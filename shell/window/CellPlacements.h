#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"
#include "shell/window/EventApplier.h"

namespace shell {

// Where each table cell on screen stood in the last tree documents, so that a tap the page
// aimed at a cell reaches the row the person saw even when a reload has redrawn that row
// since (its details arrived, and the table gave the row another cell view, or gave the old
// cell view to another row). Only tables whose data source names its rows' items take part:
// the tap goes to the cell now shown for the same row when that row still shows the same item,
// and is refused otherwise. Main thread only.
class CellPlacements {
 public:
  // How many documents back a tap may be aimed at.
  static constexpr size_t kHistory = 64;

  // Records the cells of every table under `root` as document `version` shows them (again
  // for the same version replaces the record).
  void record(uint64_t version, platform::ui::View& root);

  // Where a tap on view `viewId` aimed at document `version` (none, or a version no longer
  // kept: the latest recorded) should go, for a view that was in a cell of a table that
  // names its items: the view at the same place in the cell now shown for that row, when the
  // row still shows the same item; else a refusal (404 when the cell is no longer in the
  // window, 409 when it now shows another item). None when the view was not in such a cell:
  // the tap takes its ordinary course. Lays the window out first.
  struct Aim {
    std::shared_ptr<platform::ui::View> view;
    EventOutcome refusal;
  };
  std::optional<Aim> aim(platform::ui::View& root, uint64_t viewId, std::optional<uint64_t> version) const;

 private:
  struct Placement {
    std::weak_ptr<platform::ui::TableViewCell> cell;
    std::weak_ptr<platform::ui::TableView> table;
    platform::ui::IndexPath indexPath;
    std::string item;
  };
  using Placements = std::map<uint64_t, Placement>;  // by the cell's view id

  const Placements* placementsOf(std::optional<uint64_t> version) const;

  std::deque<std::pair<uint64_t, std::shared_ptr<const Placements>>> history_;
};

}  // namespace shell
