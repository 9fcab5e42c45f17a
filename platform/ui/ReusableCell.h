#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

// What table rows and collection items share: a content view filling the cell, the reuse
// identifier it was registered under, where it is shown now (set by its list) and whether it
// is selected. Subclasses may build their subviews in their constructor.
class ReusableCell : public View {
 public:
  ReusableCell();

  const std::shared_ptr<View>& contentView() const { return contentView_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
  IndexPath indexPath() const { return indexPath_; }
  void setIndexPath(IndexPath indexPath) { indexPath_ = indexPath; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { selected_ = selected; }
  // Whether a selected cell is drawn highlighted (and described as selected).
  virtual bool showsSelection() const { return true; }

  // Called before the list hands the cell out again; clear per-row state here.
  virtual void prepareForReuse() { selected_ = false; }

  void layoutSubviews() override;
  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<ReusableCell>> properties();

  std::shared_ptr<View> contentView_;
  std::string reuseIdentifier_;
  IndexPath indexPath_;
  bool selected_ = false;
};

}  // namespace platform::ui
