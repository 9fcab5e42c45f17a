#pragma once

#include <memory>
#include <string>

#include "app/App/LandingViewController.h"
#include "platform/services/permissions/SystemPrompts.h"
#include "platform/ui/Window.h"

namespace wrenfold {

// What kind of scene the system connects: one of the application's own windows, a window on
// an external display, or a scene drawn by the system from templates (no window of ours).
enum class SceneSessionRole { windowApplication, windowExternalDisplay, templateApplication };

struct SceneSession {
  std::string persistentIdentifier;
  SceneSessionRole role = SceneSessionRole::windowApplication;
};

// The configuration the application names for a connecting scene.
struct SceneConfiguration {
  std::string name;
  SceneSessionRole role = SceneSessionRole::windowApplication;
};

struct SceneConnectionOptions {};

// A scene the system connects to the application.
class Scene {
 public:
  explicit Scene(SceneSession session) : session_(std::move(session)) {}
  virtual ~Scene() = default;
  const SceneSession& session() const { return session_; }

 private:
  SceneSession session_;
};

// A scene that shows the application's window.
class WindowScene : public Scene {
 public:
  WindowScene(SceneSession session, std::shared_ptr<platform::ui::Window> window)
      : Scene(std::move(session)), window_(std::move(window)) {}
  const std::shared_ptr<platform::ui::Window>& window() const { return window_; }

 private:
  std::shared_ptr<platform::ui::Window> window_;
};

// The window scene's delegate: shows the launch screen when the scene connects, installs the
// tab bar once start-up has succeeded (after starting the first interstitial load), and
// establishes the device identity. Made with std::make_shared; the launch screen's completion
// holds it weakly. Main thread only.
class SceneDelegate : public std::enable_shared_from_this<SceneDelegate> {
 public:
  // The scene's window, given by the system before the scene connects; may be none.
  std::shared_ptr<platform::ui::Window> window;
  // The system's questions, which stay above whatever the window shows.
  std::shared_ptr<platform::services::SystemPrompts> systemPrompts =
      platform::services::SystemPrompts::shared().shared_from_this();

  // For a window scene: the launch screen (from the "Main" layouts) becomes the window's root,
  // its loadingCompletion is set, and Utility's device identity is set up. Any other scene
  // gets nothing.
  void willConnect(const std::shared_ptr<Scene>& scene, const SceneSession& session,
                   const SceneConnectionOptions& options);

  void sceneDidDisconnect(Scene&) {}
  void sceneDidBecomeActive(Scene&) {}
  void sceneWillResignActive(Scene&) {}
  void sceneWillEnterForeground(Scene&) {}
  void sceneDidEnterBackground(Scene&) {}

 private:
  void startupSucceeded();
};

}  // namespace wrenfold
