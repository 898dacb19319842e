#pragma once
// The frame loop and the engine's services for nodes. One frame:
//   input (pointer, back key, app pause) -> Start/Update of active nodes (and their animators)
//   -> tweens, then due tasks -> frame hooks (HTTP polling...) -> render -> end-of-frame tasks
//   -> deferred destruction -> scene swap.
// The clock is whatever the caller passes to Frame(dt): real time in a window, a virtual clock in
// the console and tests.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/node.h"
#include "engine/task.h"
#include "engine/tween.h"

namespace eng {

class Renderer;
struct Image;

struct PointerEvent {
  Vec2 position;       // reference units
  Vec2 pressPosition;  // where the press began
  Vec2 delta;          // movement since the previous event
  Node* pressTarget = nullptr;
};

// A scene load in progress; isDone turns true once the new scene is in place.
struct SceneLoad {
  std::string sceneName;
  bool isDone = false;
};

class Engine {
 public:
  // The engine is asked for on every node, task and animator step: the common case is one load.
  static Engine& Get() { return instance_ ? *instance_ : Create(); }
  static bool Exists() { return instance_ != nullptr; }
  // Replaces the engine with a fresh one (tests); nodes of the old one are destroyed.
  static void Reset();
  static void Shutdown();

  // --- time ---
  double Time() const { return time_; }
  double RealTime() const { return realTime_; }
  float DeltaTime() const { return deltaTime_; }
  float UnscaledDeltaTime() const { return unscaledDeltaTime_; }
  uint64_t FrameCount() const { return frame_; }
  float timeScale = 1.0f;
  // The frame rate the window aims for (the window paces its frames by it; headless ignores it).
  int targetFrameRate = 60;
  void SetTargetFrameRate(int fps) { targetFrameRate = fps > 0 ? fps : 60; }

  // --- tree ---
  Node* SceneRoot() { return sceneRoot_.get(); }
  Node* PersistentRoot() { return persistentRoot_.get(); }
  void DontDestroyOnLoad(Node* node);  // moves it under the persistent root
  // The first active node whose name, or whose path, ends with `nameOrPathSuffix`.
  Node* FindActive(const std::string& nameOrPathSuffix);
  // Every node of the live tree, scene first then persistent, in draw order.
  void ForEachNode(const std::function<void(Node*)>& fn);

  // --- scenes ---
  using SceneBuilder = std::function<void(Node* sceneRoot)>;
  void RegisterScene(const std::string& name, SceneBuilder builder);
  bool HasScene(const std::string& name) const;
  // Loads at the end of the current frame; null (and a log line) for an unknown scene.
  std::shared_ptr<SceneLoad> LoadSceneAsync(const std::string& name);
  // Loads at once (start-up and tests).
  bool LoadSceneNow(const std::string& name);
  const std::string& ActiveScene() const { return activeScene_; }
  // Counts every scene swap of every engine (it never goes back), so a reader that follows the
  // active scene looks at its name only after a swap.
  static uint64_t SceneSwaps() { return sceneSwaps_; }

  // --- frame ---
  void Frame(float dt);
  void SetRenderer(Renderer* renderer) { renderer_ = renderer; }
  Renderer* GetRenderer() const { return renderer_; }
  Color clearColor = Color::Hex(0x141a33);
  // Called every frame after the tasks (HTTP polling and the like).
  void AddFrameHook(std::function<void()> hook) { frameHooks_.push_back(std::move(hook)); }
  // Draws the tree with the current renderer without advancing anything.
  void Render();
  // When false, frames are not drawn unless something asks for a capture (the console).
  bool renderEveryFrame = true;
  // Whether a scene that comes in starts decoding the pictures it shows on worker threads, so
  // that its first frame finds them ready (a window; the console draws only for screenshots).
  bool prefetchSceneArt = false;
  // Whether the last drawn frame changed nothing on screen but slow pulses (looping fades and
  // scales): the window may then draw at a lower rate without a visible difference.
  bool OnlyPulsesChanged() const { return onlyPulses_; }
  // The screen as it is now (drawn first when this frame was not drawn). Empty without renderer.
  Image CaptureScreen();

  // --- input (queued; handled at the start of the next frame) ---
  void PointerDown(Vec2 position);
  void PointerMove(Vec2 position);
  void PointerUp(Vec2 position);
  void BackKey();                    // the back key was released
  void ApplicationPause(bool paused);
  bool BackKeyReleased() const { return backReleased_; }  // during this frame
  bool PointerIsDown() const { return pressed_; }
  // How far a press must move before it is a drag, in reference units.
  float dragThreshold = 10.0f;
  // Told of the node under every press before it is dispatched (text fields end editing).
  std::function<void(Node*)> pointerDownHook;
  // The topmost node that would take a tap at this position, or null.
  Node* HitTest(Vec2 position);
  void Quit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  TaskScheduler& Tasks() { return tasks_; }
  TweenManager& Tweens() { return tweens_; }

  // Node internals.
  void QueueStart(Node* node);
  void QueueDestroy(Node* node);

  ~Engine();

 private:
  Engine();
  static Engine& Create();
  static inline Engine* instance_ = nullptr;
  static inline uint64_t sceneSwaps_ = 0;
  void ProcessInput();
  void ProcessDestroyQueue();
  void SwapScene();
  // Starts decoding the pictures of the active images of both roots (prefetchSceneArt).
  void PrefetchShownArt();
  void DrawTree();
  void DrawNode(Node* node, Vec2 parentCenter, Vec2 parentScale, float parentRot, Vec2 parentSize, float parentAlpha,
                bool pulsing);
  Node* HitNode(Node* node, Vec2 p);
  void Dispatch(Node* from, bool (Node::*handler)(const PointerEvent&), PointerEvent& ev, Node** taker);

  std::unique_ptr<Node> sceneRoot_;
  std::unique_ptr<Node> persistentRoot_;
  TaskScheduler tasks_;
  TweenManager tweens_;
  Renderer* renderer_ = nullptr;
  double time_ = 0, realTime_ = 0;
  float deltaTime_ = 0, unscaledDeltaTime_ = 0;
  uint64_t frame_ = 0;
  uint64_t renderedFrame_ = 0;
  std::vector<NodeRef<Node>> startQueue_;
  std::vector<NodeRef<Node>> destroyQueue_;
  // Empty vectors with the room of queues already worked through, so queueing allocates rarely.
  std::vector<NodeRef<Node>> spareStart_;
  std::vector<NodeRef<Node>> spareDestroy_;
  static std::vector<NodeRef<Node>> TakeQueue(std::vector<NodeRef<Node>>& queue, std::vector<NodeRef<Node>>& spare);
  static void GiveBackRoom(std::vector<NodeRef<Node>> done, std::vector<NodeRef<Node>>& spare);
  std::vector<std::function<void()>> frameHooks_;
  std::vector<std::pair<std::string, SceneBuilder>> scenes_;
  std::shared_ptr<SceneLoad> pendingLoad_;
  std::string activeScene_;

  struct InputEvent {
    enum Kind { Down, Move, Up, Back, Pause } kind;
    Vec2 position;
    bool flag = false;
  };
  std::vector<InputEvent> input_;
  bool backReleased_ = false;
  bool pressed_ = false;
  bool dragging_ = false;
  Vec2 pressPos_, lastPos_;
  NodeRef<Node> hitAtPress_, pressTarget_, dragTarget_;
  bool quitRequested_ = false;
  bool onlyPulses_ = false;
};

}  // namespace eng
