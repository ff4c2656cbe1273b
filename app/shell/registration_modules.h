#pragma once

#include "app/core/container.h"

#include <qcoro/qcorotask.h>

namespace vellora::engine {
class ChannelRegistry;
}

namespace vellora::shell {

// Registers the app module's 54 services in their order, then runs registerCoreModule with
// the same container. Every registration of both modules is made before the call returns its
// task, and no service is built. The media and bookmark bridges talk through `channels`, the
// host's messenger, which must outlive every service of the container. UI thread.
QCoro::Task<core::Container*> registerAppModule(core::Container& container,
                                                engine::ChannelRegistry* channels);

// Registers the core module's 64 services in their order; the task is complete on return.
QCoro::Task<core::Container*> registerCoreModule(core::Container& container);

// The backup's status hub ("BackupStatusHolder", core module) and the interface's facade over it
// ("BackupFacade", app module); both long lived.
void registerBackupStatusHub(core::Container& container);
void registerBackupFacade(core::Container& container);

}  // namespace vellora::shell
