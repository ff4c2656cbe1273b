/*
 * Links the window's keys to its actions through named intents: one table leads from a shortcut to
 * an intent, the other from an intent to an action. The first depends only on the platform and is
 * built once, while the second is built anew from the callbacks passed in. Both must use the same
 * intent strings, or a key finds no action.
 */
#include "app/shell/menu/window_bindings.h"

#include "app/shell/menu/window_shortcuts.h"

#include <algorithm>

namespace vellora::shell {

// The number is the section's position, not its key: index 5 gives "section-5", which is bound to
// the key 6.
QString window_intents::section(int index) {
  return QStringLiteral("section-%1").arg(index);
}

namespace {

std::shared_ptr<const kit::PlatformShortcutBindings> buildShortcutMap(bool applePlatform) {
  namespace i = window_intents;
  using S = WindowShortcuts;
  auto bindings = std::make_shared<kit::PlatformShortcutBindings>(kit::PlatformShortcutBindings{
      {S::addFolder(), i::addFolder},
      {S::newAlbum(), i::newAlbum},
      {S::rescanAll(), i::rescanAll},
      {S::reveal(), i::reveal},
      {S::undo(), i::undo},
      {S::copy(), i::copy},
      {S::favourite(), i::favourite},
      {S::addToAlbum(), i::addToAlbum},
      {S::hide(), i::hide},
      {S::download(), i::download},
      {S::selectAll(), i::selectAll},
      {S::deselectAll(), i::deselectAll},
      {S::selectDay(), i::selectDay},
  });
  // The range must match the size of KeyboardActions::sections and the loop in windowActionMap.
  for (int index = 0; index < 6; ++index) {
    bindings->emplace_back(S::section(index), i::section(index));
  }
  bindings->insert(bindings->end(), {
                                        {S::filter(), i::filter},
                                        {S::zoomIn(), i::zoomIn},
                                        {S::zoomOut(), i::zoomOut},
                                        {S::actualSize(), i::actualSize},
                                        {S::toggleSidebar(), i::toggleSidebar},
                                        {S::toggleInspector(), i::toggleInspector},
                                        {S::fullScreen(), i::fullScreen},
                                        {S::keyboardShortcuts(), i::keyboardShortcuts},
                                        {S::settings(), i::settings},
                                    });
  // On other platforms no key here leads to this intent, although windowActionMap still maps it
  // when the action exists.
  if (applePlatform) bindings->emplace_back(S::closeWindow(), i::closeWindow);
  bindings->emplace_back(S::quit(), i::quit);
  return bindings;
}

}  // namespace

std::shared_ptr<const kit::PlatformShortcutBindings> windowShortcutMap(bool applePlatform) {
  // One object per platform: the shortcut scope tells its dependants only about another map.
  static const auto apple = buildShortcutMap(true);
  // Both maps are built on the first call, whichever platform is asked for, and later calls share
  // the same objects.
  static const auto other = buildShortcutMap(false);
  return applePlatform ? apple : other;
}

kit::MgPlatformShortcuts::Actions windowActionMap(const KeyboardActions& a) {
  namespace i = window_intents;
  kit::MgPlatformShortcuts::Actions map;
  // Calling an empty std::function throws, so an absent action is kept out of the map.
  const auto bind = [&map](const QString& intent, const std::function<void()>& action) {
    if (action) map.insert(intent, action);
  };
  bind(i::addFolder, a.addFolder);
  bind(i::newAlbum, a.newAlbum);
  bind(i::rescanAll, a.rescanAll);
  bind(i::reveal, a.reveal);
  bind(i::undo, a.undo);
  bind(i::copy, a.copy);
  bind(i::favourite, a.favourite);
  bind(i::addToAlbum, a.addToAlbum);
  bind(i::hide, a.hide);
  bind(i::download, a.download);
  bind(i::selectAll, a.selectAll);
  bind(i::deselectAll, a.deselectAll);
  bind(i::selectDay, a.selectDay);
  // One section action is enough to claim all six keys. With only timeline present, section-0 gets
  // its action and section-1 to section-5 get a function that does nothing, so those keys are not
  // passed on. With none present no section intent is added.
  const bool anySection = std::any_of(a.sections.begin(), a.sections.end(),
                                      [](const auto& action) { return bool(action); });
  if (anySection) {
    for (int index = 0; index < 6; ++index) {
      std::function<void()> action = a.sections[std::size_t(index)];
      // The empty lambda can be called, unlike an empty std::function, so an absent section still
      // has an entry.
      map.insert(
          i::section(index), action ? action : [] {});
    }
  }
  bind(i::filter, a.filter);
  bind(i::zoomIn, a.zoomIn);
  bind(i::zoomOut, a.zoomOut);
  bind(i::actualSize, a.actualSize);
  bind(i::toggleSidebar, a.toggleSidebar);
  bind(i::toggleInspector, a.toggleInspector);
  bind(i::fullScreen, a.fullScreen);
  bind(i::keyboardShortcuts, a.keyboardShortcuts);
  bind(i::settings, a.settings);
  bind(i::closeWindow, a.closeWindow);
  bind(i::quit, a.quit);
  return map;
}

}  // namespace vellora::shell
