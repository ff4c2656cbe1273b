/*
 * Builds what the menu tests start from: an English top-level widget and a WindowActions record
 * whose callbacks log themselves. A test passes in its own QStringList, runs commands through a
 * menu or a key, then compares the list, joined by newlines, with the names it expects. The
 * callbacks hold that list by reference, so it must outlive the record and any copy of it. A test
 * that needs a command to be absent clears its callback before handing the record on.
 */
#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/mg/shortcut_label.h"
#include "app/l10n/messages/app_localization_delegates.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/shell/window/window_actions.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>

namespace vellora::shell::testing {

// A list as one line per entry, for comparisons that print readably.
inline std::string lines(const QStringList& list) {
  return list.join(QLatin1Char('\n')).toStdString();
}

// A window in English; under the Apple preview property when asked.
inline std::unique_ptr<QWidget> englishWindow(bool apple) {
  auto window = std::make_unique<QWidget>();
  new l10n::LocalizationScope(window.get(), l10n::appLocalizationDelegates(),
                              l10n::appSupportedLocales(),
                              l10n::LocaleId{QStringLiteral("en"), {}, {}});
  // Written in both cases, so false is an explicit value rather than an unset property.
  window->setProperty(kit::kApplePlatformProperty, apple);
  return window;
}

// Every callback of the record present, each noting its name in `ran` when it runs.
inline WindowActions allActions(QStringList& ran) {
  WindowActions a;
  // The outer lambda takes a name and returns the callback to store. That callback keeps just the
  // pointer, which holds because the names passed are string literals.
  const auto note = [&ran](const char* name) {
    return [&ran, name] { ran << QString::fromLatin1(name); };
  };
  a.open = note("open");
  a.favourite = note("favourite");
  a.addToAlbum = note("addToAlbum");
  a.hide = note("hide");
  a.download = note("download");
  a.reveal = note("reveal");
  a.copy = note("copy");
  a.removeFromAlbum = note("removeFromAlbum");
  a.setCover = note("setCover");
  a.trash = note("trash");
  a.selectAll = note("selectAll");
  a.deselectAll = note("deselectAll");
  a.selectDay = note("selectDay");
  a.filter = note("filter");
  a.newestFirst = note("newestFirst");
  a.oldestFirst = note("oldestFirst");
  a.zoomIn = note("zoomIn");
  a.zoomOut = note("zoomOut");
  a.actualSize = note("actualSize");
  a.toggleSidebar = note("toggleSidebar");
  a.toggleInspectorOrInfo = note("toggleInspectorOrInfo");
  a.toggleFullScreen = note("toggleFullScreen");
  const SectionKind kinds[] = {SectionKind::timeline,   SectionKind::calendar,
                               SectionKind::favourites, SectionKind::videos,
                               SectionKind::hidden,     SectionKind::cloudTrash};
  const char* names[] = {"section1", "section2", "section3", "section4", "section5", "section6"};
  // Sections are numbered from one in the order of `kinds`: cloudTrash is "section6" and comes
  // last, so a test takes the cloud away with pop_back(). The bound 6 must match both arrays.
  for (int i = 0; i < 6; ++i) a.sections.emplace_back(LibrarySection::of(kinds[i]), note(names[i]));
  a.showCloudTrash = note("showCloudTrash");
  a.addFolder = note("addFolder");
  a.rescanAll = note("rescanAll");
  a.downloadAll = note("downloadAll");
  a.newAlbum = note("newAlbum");
  a.undo = note("undo");
  a.runBackupNow = note("runBackupNow");
  a.pauseOrResumeBackup = note("pauseOrResumeBackup");
  a.backupSettings = note("backupSettings");
  a.openSettings = note("openSettings");
  a.about = note("about");
  a.whatsNew = note("whatsNew");
  a.keyboardShortcuts = note("keyboardShortcuts");
  a.helpPage = note("helpPage");
  a.secondHelpPage = note("secondHelpPage");
  a.sendFeedback = note("sendFeedback");
  a.quit = note("quit");
  a.closeWindow = note("closeWindow");
  return a;
}

}  // namespace vellora::shell::testing
