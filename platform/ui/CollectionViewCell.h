#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

// One item of a collection view. Content goes into contentView(); subclasses may build their
// subviews in their constructor. A tap on a cell selects its item.
class CollectionViewCell : public View {
 public:
  CollectionViewCell();
  std::string_view kind() const override { return "collectionCell"; }

  const std::shared_ptr<View>& contentView() const { return contentView_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
  IndexPath indexPath() const { return indexPath_; }
  void setIndexPath(IndexPath indexPath) { indexPath_ = indexPath; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { selected_ = selected; }

  virtual void prepareForReuse() { selected_ = false; }

  bool handleTap() override;
  void layoutSubviews() override;
  void describe(json::Object& out) const override;

 private:
  std::shared_ptr<View> contentView_;
  std::string reuseIdentifier_;
  IndexPath indexPath_;
  bool selected_ = false;
};

}  // namespace platform::ui
