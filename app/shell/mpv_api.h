#pragma once

// Types only: libmpv is opened at run time, never linked.
#include <mpv/client.h>
#include <mpv/render.h>

namespace vellora::shell {

// The libmpv entries the players call, resolved once when the library is loaded. Every field
// is set in a table handed out by mpvApi(). The functions are libmpv's own and thread-safe as
// libmpv documents them.
struct MpvApi {
  decltype(&mpv_client_api_version) clientApiVersion;
  decltype(&mpv_create) create;
  decltype(&mpv_initialize) initialize;
  decltype(&mpv_terminate_destroy) terminateDestroy;
  decltype(&mpv_set_option_string) setOptionString;
  decltype(&mpv_set_property_async) setPropertyAsync;
  decltype(&mpv_observe_property) observeProperty;
  decltype(&mpv_command_async) commandAsync;
  decltype(&mpv_wait_event) waitEvent;
  decltype(&mpv_set_wakeup_callback) setWakeupCallback;
  decltype(&mpv_render_context_create) renderContextCreate;
  decltype(&mpv_render_context_set_update_callback) renderContextSetUpdateCallback;
  decltype(&mpv_render_context_update) renderContextUpdate;
  decltype(&mpv_render_context_render) renderContextRender;
  decltype(&mpv_render_context_free) renderContextFree;
  decltype(&mpv_render_context_report_swap) renderContextReportSwap;
};

// The resolved table once the back end has loaded (videoBackendReady()), else null. Any
// thread.
const MpvApi* mpvApi();

}  // namespace vellora::shell
