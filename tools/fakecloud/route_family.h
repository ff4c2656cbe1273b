#pragma once

namespace fakecloud {

class CloudServer;

// Each family of routes (auth, account, provider, media, sync, control ...) lives in its own
// file and registers an installer here at start-up, so a new family is a new file and nothing
// else: CMake picks up every source of this folder.
using RouteFamilyInstaller = void (*)(CloudServer&);

class RouteFamilies {
 public:
  static bool add(const char* name, RouteFamilyInstaller installer);
  static void installAll(CloudServer& server);
};

}  // namespace fakecloud

#define FAKECLOUD_ROUTE_FAMILY(name, installer)          \
  namespace {                                            \
  [[maybe_unused]] const bool name##FamilyRegistered =   \
      ::fakecloud::RouteFamilies::add(#name, installer); \
  }
