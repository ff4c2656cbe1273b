#pragma once

#include "app/core/enum_text.h"
#include "app/core/value.h"
#include "app/kit/qf/color.h"
#include "app/kit/theme/kit_enums.h"

#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>
#include <tuple>
#include <vector>

class QPainter;

namespace vellora::kit {

// The kit's icon set. Every member names one monochrome drawing, shipped under
// "assets/icons/" beside the binaries (copied at build time from the packages listed in
// assets/icons/manifest.tsv) and tinted when drawn. Two members share one drawing:
// elpasedTime and elapsedTime both draw "elapsed_time.svg".
// The members in order. `template` is a C++ keyword: the enumerator is spelt template_, while
// its name (enumName, the file name) stays "template".
// clang-format off
#define VELLORA_QF_ICONS(templateMember) \
    accessibility, accessKey, addCategory, ai, aIsForAutomatic, alarmClock, album, alien, \
    appleLogo, appStore, archive, archiveCounters, archiveExtract, arrowDown, arrowLeft, \
    arrowRight, arrowUp, aspectRatio169, aspectRatio43, asterisk, at, backlinks, banknote, \
    barChart, barcodeScan, biometry, block, bluesky, bookmark, bottle, brackets, briefcase, \
    bubble, bug, bus, cake, calendar, calendarDate, calendarList, calendarReturn, \
    calendarSchedule31, calendarSchedule7, calendarScheduleRefresh, calendarTearOffPage31, \
    calendarTearOffPage7, calendarTearOffTop, calendarToday, callout, calorieUnitKcal, \
    calorieUnitKj, camera, cameraOff, cameraSwitch, can, candy, capsule, car, carousel, \
    categories, cellphoneDevice, cellphoneDeviceLight, cellphoneVibrationIntensity1, \
    cellphoneVibrationIntensity2, cellphoneVibrationIntensity3, chair, chatBubble, checkSquare, \
    chevronDown, chevronLeft, chevronRight, chevronUp, chevronUpDown, cigarette, \
    claudeAiIconLogo, clock, close, cloudDownload, cloudStorageUpload, codeBlock, coffee, \
    coins, collection, colorDesignProfile, compact, compactSmall, contactCard, \
    contractProtected, copy, countersPerRowAdaptive, countersPerRowFour, countersPerRowOne, \
    countersPerRowThree, countersPerRowTwo, creditCard, darkLight, dart, dashboard, datetime, \
    decimalSeparatorComma, decimalSeparatorDot, dice, disc, divider, dollarSign, doubleCheck, \
    draft, dropbox, drops, duplicatePlus, editPen, editPen2, editText, elapsedTime, \
    elpasedTime, emoji, expand, expand2, expanded, expandedBig, exportData, eyeCross, \
    eyeHideDownArrow, eyeOpen, eyeShowUpArrow, facebook, female, file, fileArchive, filesBox, \
    fileText, filter, fitnessRuler, flag, flame, flash, flashAuto, flashlight, flashlightOff, \
    flashOff, focusReticle, folder, folderPlus, forkKnife, formatClear, forward, forward10, \
    gamepad, gauge, gift, github, glass, globe, googleDrive, graduationCap, graph, graple, \
    grid, gridThirds, groqAiIconLogo, groupBy, handDrag, heart, heartFilled, helpCircle, \
    highlighter, home, horizontalResize, hourglass, image, imageOff, importData, inbox, \
    incognito, indentDecrease, indentIncrease, info, instagram, juice, jumpingRope, \
    keyboardHide, labelScan, labFlask, language, laptop, leaf, leftHand, lengthUnitFt, \
    lengthUnitM, lifebuoy, lightbulb, link, linkedin, linkOff, list, listBulleted, \
    listNumbered, loading, lock, loseWeight, magicWand, mail, mailOff, mailOpen, mailUnread, \
    male, mastodon, menu, microphone, microphoneOff, milk, minus, minusSquare, \
    mistralAiIconLogo, mobilePhoneVibrating, moodAwful, moodBad, moodGood, moodGreat, moodOkay, \
    moon, move, musicNote, myLocation, navigationBar, notes, notifications, numeric, \
    nutritionSummary, openaiAiIconLogo, openExternal, openrouterAiIconLogo, outbox, packages, \
    pageLink, palette, panelLeft, panelLeftClose, panelRight, panelRightClose, paperclip, \
    pauseAudio, pauseFilled, paw, people, person, personAdd, personStar, phone, pieChart, \
    piggyBank, pin, pinOnMap, plane, play, playAudio, playerPause, playerPlay, playFilled, \
    playlistAdd, playlistMusicSongSound, playNext, playStore, plus, plusSquare, \
    propertyMultiSelect, propertyRelation, propertySelect, propertyStatus, propertyText, \
    qrCode, qrCodeScan, questionBubble, queue, quote, receipt, reddit, redo, reload, \
    removeCategory, reorder, reorderBars, repeat, repeatOne, replay10, reply, replyAll, reset, \
    restore, rightHand, scale, scroll, sdCard, search, searchClose, searchMap, selectHomes, \
    send, sendMessage, settings2, settings3, share, shieldCheck, shirt, shoppingBag, shrink, \
    shuffle, sideBySide, signal, signDocument, skipNext, skipPrevious, smartphoneMobilePhone, \
    snooze, sortAlphabeticallyAscending, sortAlphabeticallyDescending, sortByDateAscending, \
    sortByDateDescending, sortByTotalAscending, sortByTotalDescending, spam, sparklingGlass, \
    sportSneakers, spray, star, starFilled, stop, stopAudio, stopwatch, strongArm, subpage, \
    subscribeStar, success, sun, sunrise, sunset, swap, syringe, tablet, tags, \
    takePhotoDashedSquare, tapOnMap, target, teaCup, telegram, templateMember, textBold, textCode, \
    textHeading1, textHeading2, textHeading3, textItalic, textStrikethrough, textUnderline, \
    thermometer, threads, thunder, thunderDash, tiktok, timeFormatFull, timeFormatHalf, \
    timeline, timer, toggleList, toggleSwitch, trashCan, trophy, tube, twoHorizontalLines, \
    umbrella, undo, usb, vape, verticalEllipses, videoCamera, viewBoard, viewTable, \
    voiceBalloon, volume, volumeOff, volumeUnitFlOz, volumeUnitMl, wallet, warning, \
    waterBottle, weatherBlizzard, weatherClearDay, weatherClearNight, weatherCloudy, \
    weatherDrizzle, weatherFog, weatherHaze, weatherHeavyRain, weatherOvercast, \
    weatherPartlyCloudyDay, weatherPartlyCloudyNight, weatherRain, weatherSleet, weatherSnow, \
    weatherThunderstorm, weight, weightUnitKg, weightUnitLb, whatsapp, widgets, wifiOff, wind, \
    windDirection, wineGlass, wrench, xLogo, yogaMat, youtube, zeroOneZeroOne

#define VELLORA_QF_ICONS_TEXT(...) #__VA_ARGS__
#define VELLORA_QF_ICONS_STRING(...) VELLORA_QF_ICONS_TEXT(__VA_ARGS__)
enum class QfIcons { VELLORA_QF_ICONS(template_) };
constexpr ::vellora::core::EnumSpec velloraEnumSpec(QfIcons) {
  return {"QfIcons", VELLORA_QF_ICONS_STRING(VELLORA_QF_ICONS(template))};
}
// clang-format on

// The name of the kit's asset package: only its drawings switch to their 16-pixel form.
inline const QString kQfAssetPackage = QStringLiteral("quenfield");

// The drawing's file name: the member's name with every capital letter turned into "_" and the
// lower-case letter, "_" before a run of digits that follows a letter, and ".svg" (aspectRatio169
// → "aspect_ratio_169.svg"); six members keep older file names (calendarDate, calendarReturn,
// elpasedTime, forward10, replay10, searchClose).
QString qfIconFileName(QfIcons icon);
// Whether a dedicated 16-pixel drawing of the member ships under "assets/icons16/".
bool qfIconHas16(QfIcons icon);
// "assets/icons/" + file name.
QString qfIconPath(QfIcons icon);
// "assets/icons16/" + file name; empty when the member has no 16-pixel drawing.
QString qfIcon16Path(QfIcons icon);

// An asset: a path inside an asset package (the kit's, or the app's own when empty). A plain
// value.
struct QfAssetRef {
  QString package;
  QString path;

  auto fields() const { return std::tie(package, path); }
  QString toString() const { return package.isEmpty() ? path : package + u':' + path; }
  VELLORA_VALUE(QfAssetRef)
};

// The file of an asset on disk. The build places the kit's assets and the app's own beside the
// binaries, so a path is resolved against the program's folder; an absolute path is used as it
// is.
QString qfAssetFile(const QfAssetRef& asset);

// From an asset path ("assets/icons/x.svg" or "assets/icons16/x.svg") to the member that owns
// it. The kit's table is built once, on first use, and kept for the life of the process; other
// tables (fixtures) can be built from any list of entries. Read-only after construction.
class QfIconAssetTable {
 public:
  struct Entry {
    QfIcons member;
    QString normalPath;
    QString path16;  // empty: no 16-pixel drawing
  };

  explicit QfIconAssetTable(const std::vector<Entry>& entries);
  static const QfIconAssetTable& kit();

  // The entry whose normal or 16-pixel path is `path`, or null.
  const Entry* find(const QString& path) const;

 private:
  std::vector<Entry> entries_;
  QHash<QString, qsizetype> byPath_;
};

// The asset to draw for `asset` at the given size: the 16-pixel drawing when the flag is on,
// the asset is the kit's, its member has one and the size is at most 16; the normal drawing of
// that member when the size is larger; else `asset` unchanged. The size is `size` when given,
// else the larger of width and height, else whichever is given; with none, nothing switches.
// A size that is not a number counts as larger than 16.
QfAssetRef qfChooseIconAsset(const QfAssetRef& asset, bool prefer16, std::optional<double> width,
                             std::optional<double> height, std::optional<double> size,
                             const QfIconAssetTable& table = QfIconAssetTable::kit());

// A drawing ready to paint: an asset, an optional box, an optional tint and how it is drawn.
// A plain value. Painting reads the SVG file once per process (documents are kept, UI thread
// only); a missing or broken file paints nothing and is logged once.
struct QfIconPicture {
  QfAssetRef asset;
  std::optional<double> width;   // absent: the drawing's natural width
  std::optional<double> height;  // absent: the drawing's natural height
  // Painted source-in: only the drawing's shape remains, filled with this colour. Absent: the
  // drawing's own colours.
  std::optional<QfColor> color;
  // raster: through the process-wide bitmap cache (keyed by file, device size, colour and
  // device pixel ratio); vector: drawn afresh at every paint.
  QfIconRendering rendering = QfIconRendering::vector;

  // The drawing's size at natural scale (from the SVG), or 0 x 0 when it cannot be read.
  QSizeF naturalSize() const;
  // The box: width and height when set, else the natural ones.
  QSizeF size() const;
  // Paints the drawing scaled to fit `box` with its aspect kept, centred, clipped to `box`.
  void paint(QPainter& painter, const QRectF& box) const;

  auto fields() const { return std::tie(asset, width, height, color, rendering); }
  VELLORA_VALUE(QfIconPicture)
};

// The member's normal drawing from the kit's package: untinted, natural size, drawn as vector.
struct QfAssetIcon : QfIconPicture {
  explicit QfAssetIcon(QfIcons icon);
};

// A new picture of the same drawing: the asset chosen by qfChooseIconAsset (size from
// `size`, `width`, `height`), tinted with `color`, in the box width x height (each falling back
// to the picture's own), drawn as `rendering` says.
QfIconPicture qfIconsPicture(const QfIconPicture& picture, QfColor color,
                             std::optional<double> width, std::optional<double> height,
                             bool prefer16, QfIconRendering rendering,
                             std::optional<double> size = std::nullopt);

// Paints a kit icon in a square of side `size` centred in `box`, with the 16-pixel preference
// and the rendering of the kit settings of `context`. UI thread only.
void paintQfIcon(QPainter& painter, const QRectF& box, QfIcons icon, double size, QfColor color,
                 const QWidget* context);

// The process-wide bitmap cache of raster icons. UI thread only.
struct QfIconRasterCache {
  static int count();  // bitmaps held
  static void clear();
};

// A square icon of the given side: the member's drawing in `color`, else in the palette's icon
// colour of its place; the 16-pixel preference and the rendering come from the kit settings of
// its place. With a label it is announced to accessibility by that label; without one it has
// no name. UI thread only.
class QfIcon : public QWidget {
  Q_OBJECT

 public:
  QfIcon(QfIcons icon, double size, std::optional<QfColor> color = std::nullopt,
         QString label = QString(), QWidget* parent = nullptr);

  QfIcons icon() const { return icon_; }
  void setIcon(QfIcons icon);
  void setColor(std::optional<QfColor> color);
  // The colour it paints with now.
  QfColor effectiveColor() const;
  // The picture it paints, as chosen for its size and settings.
  QfIconPicture picture() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QfIcons icon_;
  double size_;
  std::optional<QfColor> color_;
};

}  // namespace vellora::kit
