/*
 * Builds views from layout nodes in one recursive pass, then resolves in finish whatever needs the
 * whole tree. buildNode creates each view, applies its properties, attaches it to its parent, and
 * records its id, outlet, actions, data-source requests and constraints in the Scope that owns it.
 * Cells and application-defined classes open a new Scope linked to the enclosing one. finish then
 * resolves constraints against the recorded ids, binds each Scope innermost first, passes anything
 * an inner owner does not claim outward, and wakes every owner. Cell prototypes become factories
 * that run a fresh builder for each cell.
 */
#include "platform/ui/LayoutBuilder.h"

#include "platform/runtime/Fatal.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/EnumNames.h"
#include "platform/ui/LayoutClassRegistry.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

// The outlets and actions that bind to one owner: the screen, a cell, or a custom view.
struct LayoutBuilder::Scope {
  // binder is declared before screen and view, so it is built from the arguments before they are
  // moved into those members; reordering the declarations would hand it moved-from values.
  Scope(std::string name, std::weak_ptr<ViewController> screen, std::shared_ptr<View> view)
      : binder(name, screen, view), screen(std::move(screen)), view(std::move(view)) {}

  // "action" (the control's own event) or "tapAction" (a tap recognizer on any view).
  enum class ActionKind { Control, Tap };
  struct PendingAction {
    std::shared_ptr<View> view;
    std::string name;
    ActionKind kind;
  };
  struct PendingSource {
    std::shared_ptr<View> view;
    bool dataSource, delegate;
  };

  OutletBinder binder;
  std::weak_ptr<ViewController> screen;
  std::shared_ptr<View> view;  // null for the screen's own scope
  // Points into another element of scopes_; each Scope sits behind a unique_ptr, so the pointer
  // stays valid as the vector grows.
  Scope* outer = nullptr;      // the owner around this one, if any
  std::vector<PendingAction> actions;
  std::vector<PendingSource> sources;
};

struct LayoutBuilder::PendingConstraint {
  std::shared_ptr<View> view;
  View* parent;
  // A copy of the constraint node, read only once the whole tree exists, so "to" may name a view
  // that comes later in the file.
  json::Value spec;
  // The scope of the constrained view's own node, which receives any outlet the constraint names.
  Scope* scope;
};

LayoutBuilder::LayoutBuilder(std::string layoutName, const LayoutClassRegistry& registry)
    : layoutName_(std::move(layoutName)), registry_(registry) {}

LayoutBuilder::~LayoutBuilder() = default;

// Declared [[noreturn]], so callers go straight on after a failed check, for example dereferencing
// a pointer that was just tested.
void LayoutBuilder::fail(const std::string& message) const { fatalError("Layout " + layoutName_ + ": " + message); }

std::shared_ptr<View> LayoutBuilder::buildScreenView(const json::Value& node, ViewController& screen,
                                                    const std::string& screenName) {
  // The screen's scope is the first one, so it has no outer scope and is visited last in finish.
  scopes_.push_back(std::make_unique<Scope>(screenName, screen.weak_from_this(), nullptr));
  auto root = buildNode(node, nullptr, *scopes_.front(), NodeRole::View);
  // A root that gets no size from the layout fills the window.
  if (root->frame().size() == Size{}) root->setFrame({0, 0, kWindowSize.width, kWindowSize.height});
  root->setOwningController(screen.weak_from_this());
  // finish runs before the root is returned, so outlets, actions and awakeFromLayout are all done
  // by the time the caller gets it.
  finish();
  return root;
}

std::shared_ptr<View> LayoutBuilder::buildCell(const json::Value& node) {
  const json::Object* object = node.asObject();
  if (!object) fail("a cell prototype is not an object");
  // The scope has neither a screen nor a view, which buildNode takes as the sign to adopt the cell
  // root as its owner instead of opening a second scope.
  auto cell = buildNode(node, nullptr, *scopes_.emplace_back(std::make_unique<Scope>(layoutName_, std::weak_ptr<ViewController>(), nullptr)), NodeRole::CellRoot);
  finish();
  return cell;
}

std::shared_ptr<View> LayoutBuilder::buildNode(const json::Value& node, View* parent, Scope& scope, NodeRole role) {
  const bool isCellRoot = role == NodeRole::CellRoot;
  const json::Object* object = node.asObject();
  if (!object) fail("a view node is not an object");
  const std::string* classText = object->findString("class");
  // Without "class", a cell prototype root is a TableViewCell and any other node is a plain View.
  const std::string className = classText ? *classText : (isCellRoot ? "TableViewCell" : "View");
  std::shared_ptr<View> view;
  const std::string* style = object->findString("style");
  const auto cellStyle = style ? enumNamed(tableViewCellStyleName, *style) : std::nullopt;
  // A TableViewCell whose "style" names the subtitle style is built directly with that style;
  // every other class and style comes from the registry's factory.
  if (className == "TableViewCell" && cellStyle == TableViewCellStyle::Subtitle) {
    view = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle);
  } else {
    view = registry_.makeView(className);
  }
  if (!view) fail("unknown view class " + className);

  const std::string* outlet = object->findString("outlet");
  const std::string* collection = object->findString("outletCollection");
  const std::string* id = object->findString("id");
  // The identifier is "id", else "outlet", else "outletCollection"; it names the view as a
  // constraint target and in failure messages.
  const std::string identifier = id ? *id : outlet ? *outlet : collection ? *collection : std::string();
  if (!identifier.empty()) {
    view->setIdentifier(identifier);
    // Duplicates are kept, and finish takes the last match, so a later node with the same
    // identifier wins as a constraint target.
    ids_.emplace_back(identifier, view);
  }
  // Properties are applied before the view joins its parent, so setters that tell a superview to
  // lay out again find none yet.
  view->applyLayoutProperties(*object);
  if (parent) parent->addSubview(view);

  // A cell or a view of the application's own class owns the outlets inside it.
  Scope* inner = &scope;
  const bool ownsOutlets = isCellRoot || !LayoutClassRegistry::isBuiltInView(className);
  if (ownsOutlets) {
    // True only for the scope that buildCell makes: the cell becomes that scope's owner instead of
    // opening a nested one.
    if (isCellRoot && !scope.view && scope.screen.expired()) {
      scope.view = view;
      scope.binder = OutletBinder(className, {}, view);
    } else {
      // A custom view's own outlet, actions and constraints still go to the enclosing scope below;
      // only its subviews bind to the new scope.
      scopes_.push_back(std::make_unique<Scope>(className, std::weak_ptr<ViewController>(), view));
      inner = scopes_.back().get();
      inner->outer = &scope;
    }
  }
  // A cell root's outlet is skipped because the cell is the owner, not one of its own outlets.
  if (outlet && !isCellRoot) scope.binder.addView(*outlet, view);
  if (collection) scope.binder.addToCollection(*collection, view);
  if (const std::string* action = object->findString("action")) scope.actions.push_back({view, *action, Scope::ActionKind::Control});
  if (const std::string* tap = object->findString("tapAction")) scope.actions.push_back({view, *tap, Scope::ActionKind::Tap});
  const bool wantsSource = object->isTrue("dataSource"), wantsDelegate = object->isTrue("delegate");
  if (wantsSource || wantsDelegate) scope.sources.push_back({view, wantsSource, wantsDelegate});
  if (const json::Value* constraints = object->find("constraints")) {
    const json::Array* list = constraints->asArray();
    if (!list) fail("the constraints of " + identifier + " are not a list");
    // Each entry records the parent passed in, which is the content view for views inside a cell,
    // so "superview" then means that content view.
    for (const auto& spec : *list) constraints_.push_back({view, parent, spec, &scope});
  }
  buildChildren(*object, *view, *inner);
  return view;
}

void LayoutBuilder::buildChildren(const json::Object& node, View& view, Scope& scope) {
  View* container = &view;
  // Children of a table or collection cell go into the cell's content view, not the cell itself.
  if (auto* cell = dynamic_cast<TableViewCell*>(&view)) container = cell->contentView().get();
  if (auto* cell = dynamic_cast<CollectionViewCell*>(&view)) container = cell->contentView().get();
  if (const json::Value* subviews = node.find("subviews")) {
    const json::Array* list = subviews->asArray();
    if (!list) fail("subviews are not a list");
    for (const auto& child : *list) buildNode(child, container, scope, NodeRole::View);
  }
  if (const json::Value* footer = node.find("footerView")) {
    auto* table = dynamic_cast<TableView*>(&view);
    if (!table) fail("only a table view has a footer view");
    // The footer is built with no parent and handed to the table; it stays in the current scope,
    // so its outlets bind to the same owner.
    table->setTableFooterView(buildNode(*footer, nullptr, scope, NodeRole::View));
  }
  const json::Value* prototypes = node.find("prototypes");
  if (!prototypes) return;
  const json::Array* list = prototypes->asArray();
  if (!list) fail("prototypes are not a list");
  // Copied out because the factories outlive this builder; the registry is captured by address and
  // must outlive the table or collection.
  const std::string layoutName = layoutName_;
  const LayoutClassRegistry* registry = &registry_;
  for (const auto& prototype : *list) {
    const json::Object* object = prototype.asObject();
    const std::string* reuse = object ? object->findString("reuseIdentifier") : nullptr;
    if (!reuse) fail("a cell prototype has no reuseIdentifier");
    if (auto* table = dynamic_cast<TableView*>(&view)) {
      // Each call builds a new cell with a fresh builder, so every cell gets its own views, scope
      // and ids, and a constraint in a prototype can only name views inside that cell.
      table->registerCell(*reuse, [layoutName, registry, prototype]() -> std::shared_ptr<TableViewCell> {
        auto cell = std::dynamic_pointer_cast<TableViewCell>(LayoutBuilder(layoutName, *registry).buildCell(prototype));
        if (!cell) fatalError("Layout " + layoutName + ": a table cell prototype is not a table cell");
        return cell;
      });
    } else if (auto* grid = dynamic_cast<CollectionView*>(&view)) {
      grid->registerCell(*reuse, [layoutName, registry, prototype]() -> std::shared_ptr<CollectionViewCell> {
        auto cell = std::dynamic_pointer_cast<CollectionViewCell>(LayoutBuilder(layoutName, *registry).buildCell(prototype));
        if (!cell) fatalError("Layout " + layoutName + ": a collection cell prototype is not a collection cell");
        return cell;
      });
    } else {
      fail("only table and collection views have cell prototypes");
    }
  }
}

void LayoutBuilder::finish() {
  for (const PendingConstraint& pending : constraints_) {
    const json::Object* spec = pending.spec.asObject();
    const std::string* a = spec ? spec->findString("a") : nullptr;
    auto attribute = a ? enumNamed(layoutAttributeName, *a) : std::nullopt;
    // A missing or non-object spec also fails here, so spec is non-null below.
    if (!attribute) fail("a constraint of " + pending.view->identifier() + " has no valid attribute \"a\"");
    const std::string* b = spec->findString("b");
    // Without "b", the second attribute is the same as "a".
    auto secondAttribute = b ? enumNamed(layoutAttributeName, *b) : attribute;
    if (!secondAttribute) fail("a constraint of " + pending.view->identifier() + " has an invalid attribute \"b\"");
    LayoutRelation relation = LayoutRelation::Equal;
    if (const std::string* rel = spec->findString("rel")) {
      const auto named = enumNamed(layoutRelationName, *rel);
      if (!named) fail("a constraint has an unknown relation " + *rel);
      relation = *named;
    }
    const json::Value* constantValue = spec->find("c");
    // A missing "c", or one that exactDouble does not read, means 0.
    const double constant = constantValue ? constantValue->exactDouble().value_or(0) : 0;
    const bool isSize = *attribute == LayoutAttribute::Width || *attribute == LayoutAttribute::Height;
    const std::string* to = spec->findString("to");
    std::shared_ptr<View> second;
    bool safeArea = false;
    // A width or height with no "to" is a fixed size, e.g. {"a":"width","c":44} makes width = 44;
    // any other attribute without "to" measures against the superview.
    if (!to && isSize) {
      second = nullptr;
    } else {
      const std::string target = to ? *to : "superview";
      if (target == "superview" || target == "safeArea") {
        if (!pending.parent) fail("the root view " + pending.view->identifier() + " has no superview to constrain to");
        second = pending.parent->shared_from_this();
        // "safeArea" also constrains to the parent, flagged to measure against its safe area.
        safeArea = target == "safeArea";
      } else {
        for (const auto& [name, view] : ids_) {
          if (name == target) second = view;
        }
        if (!second) fail("a constraint of " + pending.view->identifier() + " names the unknown view " + target);
      }
    }
    // make also adds the constraint to the view.
    auto constraint = LayoutConstraint::make(pending.view, *attribute, relation, second, *secondAttribute, constant);
    constraint->setSecondIsSafeArea(safeArea);
    if (const json::Value* reversed = spec->find("reversed")) constraint->setReversed(reversed->asBool().value_or(false));
    // The outlet goes to the scope of the node that declared the constraint.
    if (const std::string* outlet = spec->findString("outlet")) pending.scope->binder.addConstraint(*outlet, constraint);
  }
  constraints_.clear();

  // Inner owners first, so a custom view is complete when its screen binds to it.
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
    Scope& scope = **it;
    auto screen = scope.screen.lock();
    if (screen) {
      // A live screen is tried first, so the screen's scope binds to the screen even though its
      // view is null.
      screen->bindLayout(scope.binder);
    } else if (scope.view) {
      scope.view->bindLayout(scope.binder);
    }
    if (scope.outer) {
      // Outlets this owner did not claim move to the enclosing binder; only an outermost scope
      // requires that every outlet was claimed.
      scope.binder.passUnclaimedTo(scope.outer->binder);
    } else {
      scope.binder.checkAllOutletsClaimed();
    }
    for (const auto& action : scope.actions) {
      if (scope.outer && !scope.binder.hasAction(action.name)) {
        // Appended to the outer scope's list, which is handled later because outer scopes come
        // earlier in scopes_ and therefore later in this reverse walk.
        scope.outer->actions.push_back(action);
        continue;
      }
      auto handler = scope.binder.requireAction(action.name);
      if (action.kind == Scope::ActionKind::Tap) {
        // A tap action works on any view through a new recognizer; a Switch fires on ValueChanged,
        // and any other Control fires on its primary action.
        action.view->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(handler));
      } else if (auto* toggle = dynamic_cast<Switch*>(action.view.get())) {
        toggle->addAction(ControlEvent::ValueChanged, action.name, handler);
      } else if (auto* control = dynamic_cast<Control*>(action.view.get())) {
        control->addAction(ControlEvent::PrimaryAction, action.name, handler);
      } else {
        fail("the action " + action.name + " is on a view that is not a control (use tapAction)");
      }
    }
    for (const auto& source : scope.sources) {
      // Only a screen can serve as data source or delegate, so a custom view's requests move
      // outward; a cell scope has no outer scope and fails.
      if (!screen && scope.outer) {
        scope.outer->sources.push_back(source);
        continue;
      }
      if (!screen) fail("only a screen can be a data source or delegate");
      if (auto* table = dynamic_cast<TableView*>(source.view.get())) {
        if (source.dataSource) {
          // The screen must also implement the matching interface, and the cast checks that while
          // the layout is built.
          auto typed = std::dynamic_pointer_cast<TableViewDataSource>(screen);
          if (!typed) fail(scope.binder.ownerName() + " is not a table data source");
          table->setDataSource(typed);
        }
        if (source.delegate) {
          auto typed = std::dynamic_pointer_cast<TableViewDelegate>(screen);
          if (!typed) fail(scope.binder.ownerName() + " is not a table delegate");
          table->setDelegate(typed);
        }
      } else if (auto* grid = dynamic_cast<CollectionView*>(source.view.get())) {
        if (source.dataSource) {
          auto typed = std::dynamic_pointer_cast<CollectionViewDataSource>(screen);
          if (!typed) fail(scope.binder.ownerName() + " is not a collection data source");
          grid->setDataSource(typed);
        }
        if (source.delegate) {
          auto typed = std::dynamic_pointer_cast<CollectionViewDelegate>(screen);
          if (!typed) fail(scope.binder.ownerName() + " is not a collection delegate");
          grid->setDelegate(typed);
        }
      } else {
        fail("only tables and collections take a data source or delegate");
      }
    }
  }
  // A second pass, so each owner wakes only after every scope has bound its outlets, actions and
  // sources.
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
    if (auto screen = (*it)->screen.lock()) {
      screen->awakeFromLayout();
    } else if ((*it)->view) {
      (*it)->view->awakeFromLayout();
    }
  }
  // Clearing destroys the scopes that the outer pointers referred to and leaves the builder with
  // no pending state.
  scopes_.clear();
  ids_.clear();
}

}  // namespace platform::ui
