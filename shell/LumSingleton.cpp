/*
 * Holds two app-wide registries in function-local statics, which are built on first use and so are
 * ready even for calls made during static initialisation.
 */
#include "shell/LumSingleton.h"

#include <map>
#include <vector>

namespace {
std::map<std::string, ServiceTemplates::Factory>& Templates() {
  static std::map<std::string, ServiceTemplates::Factory> t;
  return t;
}
std::vector<void (*)()>& Slots() {
  static std::vector<void (*)()> s;
  return s;
}
}  // namespace

void ServiceTemplates::Register(const std::string& typeName, Factory factory) { Templates()[typeName] = std::move(factory); }

const ServiceTemplates::Factory* ServiceTemplates::Find(const std::string& typeName) {
  auto it = Templates().find(typeName);
  return it == Templates().end() ? nullptr : &it->second;
}

void ServiceTemplates::Clear() { Templates().clear(); }

void LumSingletonSlots::Add(void (*clear)()) { Slots().push_back(clear); }

void LumSingletonSlots::ClearAll() {
  // The list is kept, because each service type adds its callback only once.
  for (auto clear : Slots()) clear();
}
