#pragma once
// Base of every long-lived service. A service is a node under the persistent root, created on
// first use:
//   1. an existing node of type T anywhere in the loaded scenes is taken;
//   2. otherwise the service template registered under T's type name (ServiceTemplates) is built;
//   3. otherwise a bare node named after the type is created.
// What is taken survives scene changes: the service node (with its children, not the scene object
// around it) moves under the persistent root. A second copy that comes alive later destroys
// itself. Derived services do their own set-up in OnServiceCreated(), which runs once per object,
// on the instance only. At app quit LumSingletonSlots::ClearAll() forgets every instance.
#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"

// Prepared service objects by type name ("Indicator", "SFXManager"): what designers would set up.
class ServiceTemplates {
 public:
  using Factory = std::function<std::unique_ptr<eng::Node>()>;
  static void Register(const std::string& typeName, Factory factory);
  static const Factory* Find(const std::string& typeName);
  static void Clear();
};

// Forgets every instance (app quit and tests); each slot clears itself through this list.
class LumSingletonSlots {
 public:
  static void Add(void (*clear)());
  static void ClearAll();
};

template <class T>
class LumSingleton : public eng::Node {
 public:
  LumSingleton() : eng::Node(TypeName()) {}

  static T* Instance() {
    if (!instance_) {
      // Find first, adopt after: adopting moves the node, which must not happen mid-walk.
      T* found = nullptr;
      eng::Engine::Get().ForEachNode([&found](eng::Node* n) {
        if (!found && !n->IsDestroyed()) found = dynamic_cast<T*>(n);
      });
      if (found) Adopt(found);
    }
    if (!instance_) {
      if (const ServiceTemplates::Factory* factory = ServiceTemplates::Find(TypeName())) {
        std::unique_ptr<eng::Node> made = (*factory)();
        T* t = made ? made->FindComponent<T>() : nullptr;
        if (t) {
          eng::Engine::Get().PersistentRoot()->AddChild(std::move(made));  // t adopts itself
          if (!instance_) Adopt(t);
        } else {
          eng::LogError("Service template " + TypeName() + " has no " + TypeName() + " on it");
        }
      }
    }
    if (!instance_) {
      eng::Engine::Get().PersistentRoot()->Add<T>();  // becomes the instance when it comes alive
    }
    return instance_;
  }
  static bool HasInstance() { return instance_ != nullptr; }
  static void Touch() { Instance(); }

  // The class name without namespaces: the service node's name and its template's name.
  static const std::string& TypeName() {
    static const std::string name = [] {
      int status = 0;
      char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
      std::string out = status == 0 && demangled ? demangled : typeid(T).name();
      std::free(demangled);
      // The bare class name, as node names and template names use it ("ns::Foo" is "Foo").
      if (out.find('<') == std::string::npos) {
        if (size_t colon = out.rfind("::"); colon != std::string::npos) out.erase(0, colon + 2);
      }
      return out;
    }();
    return name;
  }

 protected:
  // Set-up of the service; runs once, on the instance only.
  virtual void OnServiceCreated() {}

  void OnCreated() final {
    if (!instance_) {
      Adopt(static_cast<T*>(this));
    } else if (instance_ != this) {
      eng::LogInfo("A second " + TypeName() + " destroyed itself");
      Destroy();
    }
  }
  void OnDestroyed() override {
    if (instance_ == this) instance_ = nullptr;
  }

 private:
  static void Adopt(T* t) {
    static bool registered = [] {
      LumSingletonSlots::Add([] { instance_ = nullptr; });
      return true;
    }();
    (void)registered;
    instance_ = t;
    LumSingleton<T>* self = t;
    self->KeepAcrossScenes();
    if (!self->serviceCreated_) {
      self->serviceCreated_ = true;
      self->OnServiceCreated();
    }
  }

  // Moves this service node under the persistent root. Only the node itself moves: the scene
  // object it was placed in stays with its scene. While the parent may still be walking its
  // children (a subtree coming alive), taking a node out of the middle of that list would make
  // the walk skip a sibling, so a node that is not its parent's last child moves at the end of
  // the frame, before any scene change.
  void KeepAcrossScenes() {
    eng::Engine& e = eng::Engine::Get();
    if (Root() == e.PersistentRoot()) return;
    eng::Node* parent = Parent();
    if (!parent || !parent->Parent() || parent->Child(parent->ChildCount() - 1) == this) {
      e.DontDestroyOnLoad(this);
    } else {
      StartTask(coKeepAcrossScenes());
    }
  }
  eng::Task coKeepAcrossScenes() {
    co_await eng::EndOfFrame();
    eng::Engine::Get().DontDestroyOnLoad(this);
  }

  bool serviceCreated_ = false;
  static inline T* instance_ = nullptr;
};
