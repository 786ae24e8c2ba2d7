// A kit track's world as the program loads it (its first configuration,
// from the kit's file in the current folder), without graphics: tests that
// drive the real program read its path to know where the car is along the
// track and where the road goes. It is the current world while held.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/app.h"
#include "core/fixedmath.h"
#include "world/world.h"

class KitWorld {
 public:
  KitWorld() = default;
  KitWorld(const KitWorld&) = delete;
  KitWorld& operator=(const KitWorld&) = delete;
  ~KitWorld() { Release(); }

  ::testing::AssertionResult Load(const char* name) {
    Release();
    BuildTrigTables();
    const int savedMode = RunMode;
    RunMode = RUN_HOST_INVISIBLE;
    world_ = new World;
    int ok = world_->Open(name, std::string(name, 2).c_str(), 0, 0, 1, 0, 0);
    for (int calls = 0; ok && calls < 100000; ++calls)
      if (world_->LoadStep()) break;
    RunMode = savedMode;
    if (!ok || !world_->currentPath) return ::testing::AssertionFailure() << "the test cannot load " << name;
    CurrentWorld = world_;
    return ::testing::AssertionSuccess();
  }

  void Release() {
    if (!world_) return;
    if (CurrentWorld == world_) CurrentWorld = nullptr;
    delete world_;
    world_ = nullptr;
  }

  World* get() const { return world_; }
  World* operator->() const { return world_; }
  explicit operator bool() const { return world_ != nullptr; }

 private:
  World* world_ = nullptr;
};
