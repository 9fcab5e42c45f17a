/*
 * Records, for each document version, the row and item that every visible cell of every table
 * showed, keyed by the cell's view id, and keeps the last kHistory records. aim() takes the record
 * for a version, finds the recorded cell holding the tapped view and that view's path of subview
 * positions in it, then follows the same path in the cell the table now shows for that row. Cells
 * and tables are held weakly, so a record never keeps a removed view alive.
 */
#include "shell/window/CellPlacements.h"

#include <vector>

namespace shell {

namespace ui = platform::ui;

namespace {

void collectTables(const std::shared_ptr<ui::View>& view, std::vector<std::shared_ptr<ui::TableView>>& tables) {
  // Every table in the subtree is collected, including tables inside other tables' cells.
  if (auto table = std::dynamic_pointer_cast<ui::TableView>(view)) tables.push_back(table);
  for (const auto& child : view->childrenForSnapshot()) collectTables(child, tables);
}

// The positions of `view` among its superviews' subviews, from `cell` down.
std::optional<std::vector<size_t>> pathFrom(const ui::View& cell, const ui::View& view) {
  std::vector<size_t> path;
  // Climbs from the view to the cell, putting each position in front. A view that is the second
  // subview of the cell's first subview gives {0, 1}, and the cell itself gives an empty path.
  // Reaching the top without meeting the cell, or a view missing from its parent's subviews, gives
  // none.
  for (const ui::View* v = &view; v != &cell; v = v->superview()) {
    const ui::View* parent = v->superview();
    if (!parent) return std::nullopt;
    const auto& siblings = parent->subviews();
    size_t index = 0;
    while (index < siblings.size() && siblings[index].get() != v) ++index;
    if (index == siblings.size()) return std::nullopt;
    path.insert(path.begin(), index);
  }
  return path;
}

std::string viewName(uint64_t id) { return "view " + std::to_string(id); }

}  // namespace

void CellPlacements::record(uint64_t version, ui::View& root) {
  std::vector<std::shared_ptr<ui::TableView>> tables;
  collectTables(root.shared_from_this(), tables);
  auto placements = std::make_shared<Placements>();
  for (const auto& table : tables) {
    for (const auto& cell : table->visibleCells()) {
      auto item = table->itemIdentifier(cell->indexPath());
      // Cells whose row names no item are left out, so taps on them take their ordinary course.
      if (item) placements->emplace(cell->viewId(), Placement{cell, table, cell->indexPath(), std::move(*item)});
    }
  }
  if (!history_.empty() && history_.back().first == version) history_.pop_back();
  history_.emplace_back(version, std::move(placements));
  while (history_.size() > kHistory) history_.pop_front();
}

const CellPlacements::Placements* CellPlacements::placementsOf(std::optional<uint64_t> version) const {
  if (history_.empty()) return nullptr;
  if (version) {
    for (const auto& [recorded, placements] : history_) {
      if (recorded == *version) return placements.get();
    }
  }
  // A missing or no longer kept version falls back to the latest record.
  return history_.back().second.get();
}

std::optional<CellPlacements::Aim> CellPlacements::aim(ui::View& root, uint64_t viewId,
                                                       std::optional<uint64_t> version) const {
  const Placements* placements = placementsOf(version);
  if (!placements) return std::nullopt;
  // Laid out first, so cellForRow and the subviews followed below are the current ones.
  root.layoutIfNeeded();
  const Placement* aimed = nullptr;
  std::vector<size_t> path;
  for (const auto& [cellId, placement] : *placements) {
    auto cell = placement.cell.lock();
    if (!cell) continue;
    // A tap on the cell itself names the cell's own id; otherwise the view is searched inside the
    // cell. The first recorded cell that holds it, in view-id order, wins.
    auto view = cellId == viewId ? cell : cell->findView(viewId);
    if (!view) continue;
    auto inCell = pathFrom(*cell, *view);
    if (!inCell) continue;
    aimed = &placement;
    path = std::move(*inCell);
    break;
  }
  if (!aimed) return std::nullopt;

  auto table = aimed->table.lock();
  const bool shown = table && (table.get() == &root || table->isDescendant(root));
  // The row must still lie in a table inside this window and name the same item; otherwise the
  // refusal below is chosen.
  if (shown && table->itemIdentifier(aimed->indexPath) == aimed->item) {
    if (std::shared_ptr<ui::View> target = table->cellForRow(aimed->indexPath)) {
      for (size_t index : path) {
        // When the new cell has fewer subviews along the path, the tap goes to the deepest view
        // reached.
        if (index >= target->subviews().size()) break;
        target = target->subviews()[index];
      }
      return Aim{std::move(target), {}};
    }
  }
  // 404 when the id is nowhere in the window; 409 when the view still exists but its row shows
  // another item or has no cell now.
  if (!root.findView(viewId)) return Aim{nullptr, {404, "no " + viewName(viewId) + " in the window"}};
  return Aim{nullptr, {409, viewName(viewId) + " no longer shows the row that was tapped"}};
}

}  // namespace shell
