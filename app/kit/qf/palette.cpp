/*
 * Builds the kit's colour palettes and finds the one that applies to a widget. Both factories
 * expand a handful of base colours plus optional overrides into the full role table, and the
 * standard palettes are fixed calls of those factories. A lookup goes from the widget's theme to
 * that theme's palette, and otherwise to a pair of process-wide fallbacks that setFallbacks() can
 * replace. The box decoration at the end paints fills and borders, and the focus ring takes its
 * colour from the same lookup.
 */
#include "app/kit/qf/palette.h"

#include "app/kit/qf/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

namespace vellora::kit {

namespace {

// Takes no part in the derivation: both factories use it as it is, whatever base colours they get.
// The dark one also uses it for borderReserved41.
constexpr QfColor kWarmGreyWash = QfColor::fromArgb32(0x40A49F9F);

constexpr QfColor argb(quint32 v) {
  return QfColor::fromArgb32(v);
}

// The fallbacks start as the standard palettes; the app root swaps in its variants.
struct Fallbacks {
  // Held by value, so setFallbacks() can overwrite these copies while the standard palettes stay
  // constant.
  QfPalette light = QfPalette::standardLight();
  QfPalette dark = QfPalette::standardDark();
};

// Built on first call rather than at program start, so code that runs during static initialisation
// can already ask for a fallback.
Fallbacks& fallbacks() {
  static Fallbacks instance;
  return instance;
}

}  // namespace

const char* qfPaletteRoleName(QfPaletteRole role) {
  // Indexed by the enum's value, so the order must match QfPaletteRole exactly. The array's size
  // is fixed: one name too many fails to compile, but one too few compiles and leaves a null
  // pointer at the end.
  static constexpr std::array<const char*, kQfPaletteRoleCount> kNames = {
      "background",
      "barTint",
      "text",
      "secondaryText",
      "caret",
      "surfaceReserved6",
      "placeholderText",
      "panel",
      "icon",
      "iconButtonForeground",
      "iconButtonHover",
      "iconButtonFill",
      "shade",
      "accentAlternate",
      "onAccentAlternate",
      "secondaryButtonFill",
      "hoverFill",
      "scrim",
      "accent",
      "onAccent",
      "backgroundReserved21",
      "divider",
      "surfaceReserved23",
      "surfaceReserved24",
      "warmGreyWash",
      "strongReserved26",
      "backgroundVeil27",
      "backgroundReserved28",
      "backgroundReserved29",
      "surfaceReserved30",
      "borderVeil",
      "textReserved32",
      "strongReserved33",
      "backgroundReserved34",
      "strongReserved35",
      "paintedTrackValue",
      "noticeCardFill",
      "noticeCardBorder",
      "surfaceReserved39",
      "surfaceReserved40",
      "borderReserved41",
      "controlForegroundReserved42",
      "backgroundVeil43",
      "backgroundReserved44",
      "controlBorder",
      "strongReserved46",
      "menuFill",
      "panelReserved48",
      "switchTrackOn",
      "switchTrackOff",
      "switchThumb",
      "strongBorder",
      "swatchBorder",
      "textReserved54",
      "calendarSelectedDayFill",
      "calendarSelectedDayText",
      "calendarDayText",
      "calendarTodayFill",
      "calendarDayMarker",
      "paintedTrack",
      "paintedHighlight",
  };
  const int i = static_cast<int>(role);
  // A role cast from an integer outside the table gives an empty string instead of a read past the
  // array.
  return i >= 0 && i < kQfPaletteRoleCount ? kNames[i] : "";
}

QfPalette QfPalette::light(QfColor accent, QfColor background, QfColor icon, QfColor strong,
                           QfColor panel, QfColor surface, QfColor text,
                           const QfPaletteOverrides& o) {
  using R = QfPaletteRole;
  // These locals are resolved before the table is filled because several roles share them. An
  // override of border, for instance, also moves iconButtonHover, borderVeil, borderReserved41
  // and, unless they have overrides of their own, switchTrackOff and strongBorder.
  const QfColor border = o.border.value_or(surface.mixedToward(text, 0.15));
  const QfColor secondary = o.secondaryText.value_or(text.mixedToward(background, 0.25));
  const QfColor controlForeground = o.controlForeground.value_or(icon);
  // The track has no override, so paintedTrack and paintedHighlight can be changed only through
  // the base colours.
  const QfColor track = surface.mixedToward(text, 0.07);

  QfPalette p;
  p.at(R::background) = background;
  p.at(R::barTint) = accent;
  p.at(R::text) = text;
  p.at(R::secondaryText) = secondary;
  p.at(R::caret) = text;
  p.at(R::surfaceReserved6) = surface;
  // Fallbacks chain: overriding secondaryText alone also recolours the placeholder and the
  // calendar day marker, since both fall back to the resolved secondary colour.
  p.at(R::placeholderText) = o.placeholderText.value_or(secondary);
  p.at(R::panel) = panel;
  p.at(R::icon) = icon;
  p.at(R::iconButtonForeground) = controlForeground;
  // withAlpha() sets the alpha rather than scaling it, so a translucent border override still ends
  // up at 0.5 here.
  p.at(R::iconButtonHover) = border.withAlpha(0.5);
  p.at(R::iconButtonFill) = surface;
  p.at(R::shade) = kQfBlack.withAlpha(0.06);
  p.at(R::accentAlternate) = o.accentAlternate.value_or(accent);
  p.at(R::onAccentAlternate) = o.onAccentAlternate.value_or(kQfWhite);
  p.at(R::secondaryButtonFill) = surface;
  p.at(R::hoverFill) = surface.withAlpha(0.75);
  p.at(R::scrim) = kQfBlack.withAlpha(0.15);
  p.at(R::accent) = accent;
  // Fixed to white, as this factory takes no onAccent argument; only onAccentAlternate can be
  // overridden. A light accent therefore gets white content too.
  p.at(R::onAccent) = kQfWhite;
  p.at(R::backgroundReserved21) = background;
  p.at(R::divider) = surface;
  p.at(R::surfaceReserved23) = surface;
  p.at(R::surfaceReserved24) = surface;
  p.at(R::warmGreyWash) = kWarmGreyWash;
  p.at(R::strongReserved26) = strong;
  p.at(R::backgroundVeil27) = background.withAlpha(0.5);
  p.at(R::backgroundReserved28) = background;
  p.at(R::backgroundReserved29) = background;
  p.at(R::surfaceReserved30) = surface;
  p.at(R::borderVeil) = border.withAlpha(0.4);
  p.at(R::textReserved32) = text;
  p.at(R::strongReserved33) = strong;
  p.at(R::backgroundReserved34) = background;
  p.at(R::strongReserved35) = strong;
  p.at(R::paintedTrackValue) = strong;
  p.at(R::noticeCardFill) = panel;
  p.at(R::noticeCardBorder) = surface;
  p.at(R::surfaceReserved39) = surface;
  p.at(R::surfaceReserved40) = surface;
  p.at(R::borderReserved41) = border;
  p.at(R::controlForegroundReserved42) = controlForeground;
  p.at(R::backgroundVeil43) = background.withAlpha(0.5);
  p.at(R::backgroundReserved44) = background;
  p.at(R::controlBorder) = surface;
  p.at(R::strongReserved46) = strong;
  p.at(R::menuFill) = panel;
  p.at(R::panelReserved48) = panel;
  p.at(R::switchTrackOn) = controlForeground;
  p.at(R::switchTrackOff) = o.switchTrackOff.value_or(border.mixedToward(background, 0.3));
  p.at(R::switchThumb) = background;
  p.at(R::strongBorder) = o.strongBorder.value_or(border);
  p.at(R::swatchBorder) = o.swatchBorder.value_or(surface);
  p.at(R::textReserved54) = text;
  p.at(R::calendarSelectedDayFill) = o.calendarSelectedDayFill.value_or(strong);
  p.at(R::calendarSelectedDayText) = o.calendarSelectedDayText.value_or(background);
  p.at(R::calendarDayText) = o.calendarDayText.value_or(text);
  p.at(R::calendarTodayFill) = o.calendarTodayFill.value_or(surface);
  p.at(R::calendarDayMarker) = o.calendarDayMarker.value_or(secondary);
  p.at(R::paintedTrack) = track;
  p.at(R::paintedHighlight) = track.mixedToward(background, 0.65);
  return p;
}

// Not a mirror of light(): several roles take a different source here, so a change to one factory
// seldom carries over to the other unexamined. The argument list also has onAccent between icon
// and strong. All the colours share one type, so arguments in the wrong order still compile.
QfPalette QfPalette::dark(QfColor accent, QfColor background, QfColor icon, QfColor onAccent,
                          QfColor strong, QfColor panel, QfColor surface, QfColor text,
                          const QfPaletteOverrides& o) {
  using R = QfPaletteRole;
  // In this factory the border reaches fewer roles: iconButtonHover, and strongBorder and
  // swatchBorder when those have no override. borderVeil takes the surface colour instead.
  const QfColor border = o.border.value_or(surface.mixedToward(text, 0.25));
  const QfColor secondary = o.secondaryText.value_or(text.mixedToward(background, 0.30));
  const QfColor track = surface.mixedToward(text, 0.10);

  QfPalette p;
  p.at(R::background) = background;
  // The bar follows the background here, where the light factory gives it the accent.
  p.at(R::barTint) = background;
  p.at(R::text) = text;
  p.at(R::secondaryText) = secondary;
  p.at(R::caret) = text;
  p.at(R::surfaceReserved6) = surface;
  p.at(R::placeholderText) = o.placeholderText.value_or(secondary);
  p.at(R::panel) = panel;
  p.at(R::icon) = icon;
  p.at(R::iconButtonForeground) = o.controlForeground.value_or(icon);
  p.at(R::iconButtonHover) = border.withAlpha(0.5);
  p.at(R::iconButtonFill) = surface;
  // The shade is white here and black in the light factory, so that it stands out against a dark
  // background.
  p.at(R::shade) = kQfWhite.withAlpha(0.08);
  p.at(R::accentAlternate) = o.accentAlternate.value_or(accent);
  p.at(R::onAccentAlternate) = o.onAccentAlternate.value_or(onAccent);
  p.at(R::secondaryButtonFill) = surface;
  p.at(R::hoverFill) = surface.withAlpha(0.75);
  p.at(R::scrim) = icon;
  p.at(R::accent) = accent;
  p.at(R::onAccent) = onAccent;
  p.at(R::backgroundReserved21) = background;
  p.at(R::divider) = surface;
  p.at(R::surfaceReserved23) = surface;
  p.at(R::surfaceReserved24) = surface;
  p.at(R::warmGreyWash) = kWarmGreyWash;
  p.at(R::strongReserved26) = accent;
  p.at(R::backgroundVeil27) = background.withAlpha(0.25);
  p.at(R::backgroundReserved28) = background;
  p.at(R::backgroundReserved29) = background;
  p.at(R::surfaceReserved30) = surface;
  p.at(R::borderVeil) = surface;
  p.at(R::textReserved32) = text;
  p.at(R::strongReserved33) = strong;
  p.at(R::backgroundReserved34) = surface;
  p.at(R::strongReserved35) = accent;
  // The filled part of a painted track uses the accent here, while the light factory uses strong.
  p.at(R::paintedTrackValue) = accent;
  p.at(R::noticeCardFill) = background;
  p.at(R::noticeCardBorder) = surface;
  p.at(R::surfaceReserved39) = surface;
  p.at(R::surfaceReserved40) = surface;
  p.at(R::borderReserved41) = kWarmGreyWash;
  p.at(R::controlForegroundReserved42) = strong;
  p.at(R::backgroundVeil43) = background.withAlpha(0.25);
  p.at(R::backgroundReserved44) = surface;
  p.at(R::controlBorder) = surface;
  p.at(R::strongReserved46) = strong;
  p.at(R::menuFill) = panel;
  p.at(R::panelReserved48) = panel;
  // Takes strong, not the control foreground, so overriding controlForeground leaves the switch
  // unchanged in dark palettes.
  p.at(R::switchTrackOn) = strong;
  p.at(R::switchTrackOff) = o.switchTrackOff.value_or(surface.mixedToward(text, 0.12));
  p.at(R::switchThumb) = background;
  p.at(R::strongBorder) = o.strongBorder.value_or(border);
  // Falls back to the border; the light factory falls back to the surface.
  p.at(R::swatchBorder) = o.swatchBorder.value_or(border);
  p.at(R::textReserved54) = accent;
  p.at(R::calendarSelectedDayFill) = o.calendarSelectedDayFill.value_or(strong);
  p.at(R::calendarSelectedDayText) = o.calendarSelectedDayText.value_or(background);
  p.at(R::calendarDayText) = o.calendarDayText.value_or(text);
  p.at(R::calendarTodayFill) = o.calendarTodayFill.value_or(surface);
  p.at(R::calendarDayMarker) = o.calendarDayMarker.value_or(secondary);
  p.at(R::paintedTrack) = track;
  // Mixed toward the text, where the light factory mixes toward the background. With light text on
  // a dark surface, both make the highlight lighter than the track.
  p.at(R::paintedHighlight) = track.mixedToward(text, 0.12);
  return p;
}

const QfPalette& QfPalette::standardLight() {
  // Every override is given, so no override's derived default shows in this palette; the tracks
  // and the veils are still computed. The designated initialisers must keep the order in which
  // QfPaletteOverrides declares its fields, or this does not compile.
  static const QfPalette palette =
      light(argb(0xFF0D0D0D), argb(0xFFFFFFFF), argb(0xFF323232), argb(0xFF222222),
            argb(0xFFFAFAFA), argb(0xFFF5F5F5), argb(0xFF222222),
            QfPaletteOverrides{
                .secondaryText = argb(0xFF454545),
                .placeholderText = argb(0xFF607D8B),
                .border = argb(0xFFD9D9D9),
                .controlForeground = argb(0xFF171717),
                .accentAlternate = argb(0xFF000000),
                .onAccentAlternate = argb(0xFFFFFFFF),
                .switchTrackOff = argb(0xFFE1E1E1),
                .strongBorder = argb(0xFFC8C8C8),
                .swatchBorder = argb(0xFFF5F5F5),
                .calendarSelectedDayFill = argb(0xFF1A1A1A),
                .calendarSelectedDayText = argb(0xFFFFFFFF),
                .calendarDayText = argb(0xFF1A1A1A),
                .calendarTodayFill = argb(0xFFEEEEEE),
                .calendarDayMarker = argb(0xFF888888),
            });
  return palette;
}

const QfPalette& QfPalette::standardDark() {
  // Here too every override is set. The day marker is the one translucent value among them: alpha
  // 0x8A is 138 of 255, about 0.54, so it blends with whatever lies beneath.
  static const QfPalette palette =
      dark(argb(0xFFFFFFFF), argb(0xFF0D0D0D), argb(0xFFCDCDCD), argb(0xFF0D0D0D), argb(0xFFDDDDDD),
           argb(0xFF121212), argb(0xFF171717), argb(0xFFDDDDDD),
           QfPaletteOverrides{
               .secondaryText = argb(0xFFDDDDDD),
               .placeholderText = argb(0xFF454545),
               .border = argb(0xFFD9D9D9),
               .controlForeground = argb(0xFFCDCDCD),
               .accentAlternate = argb(0xFFFFFFFF),
               .onAccentAlternate = argb(0xFF000000),
               .switchTrackOff = argb(0xFF282828),
               .strongBorder = argb(0xFF7D7D7D),
               .swatchBorder = argb(0xFF323232),
               .calendarSelectedDayFill = argb(0xFFFFFFFF),
               .calendarSelectedDayText = argb(0xFF1A1A1A),
               .calendarDayText = argb(0xFFFFFFFF),
               .calendarTodayFill = argb(0xFF3A3A3A),
               .calendarDayMarker = argb(0x8AFFFFFF),
           });
  return palette;
}

const QfPalette& QfPalette::fallback(QfBrightness brightness) {
  // The reference points into storage that setFallbacks() assigns over, so a caller that keeps it
  // sees the new colours after a swap. Copy the palette to hold on to the old ones.
  return brightness == QfBrightness::dark ? fallbacks().dark : fallbacks().light;
}

// Only stores the palettes. Widgets are not told from here, so they show the new colours when they
// next look up their palette and paint.
void QfPalette::setFallbacks(const QfPalette& light, const QfPalette& dark) {
  fallbacks().light = light;
  fallbacks().dark = dark;
}

const QfPalette& QfPalette::of(const QWidget* widget) {
  const QfThemeData* theme = QfThemeScope::themeOf(widget);
  if (!theme) return fallback(QfBrightness::light);
  // A theme's own palette wins over its brightness; brightness only chooses between the two
  // fallbacks. The result is a reference, so it should not be kept beyond the life of the theme it
  // came from.
  if (theme->palette) return *theme->palette;
  return fallback(theme->brightness);
}

QfPalette QfPalette::lerp(const QfPalette& other, double t) const {
  QfPalette p;
  // Covers the reserved roles too, so the result is a complete palette. t goes to mixedToward() as
  // it is, with no clamping here.
  for (std::size_t i = 0; i < roles_.size(); ++i) {
    p.roles_[i] = roles_[i].mixedToward(other.roles_[i], t);
  }
  return p;
}

void QfBoxDecoration::paint(QPainter& painter, const QRectF& rect) const {
  // The border lies inside the rectangle, so a ring never spills over a neighbour.
  const double inset = borderWidth / 2;
  const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
  QPainterPath path;
  // Radii belong to the centre of the stroke: radius 6 with a border of 2 gives an outer curve of
  // 7. They are not limited here, so two radii on one side must together fit its length.
  const double tl = radii.topLeft, tr = radii.topRight, br = radii.bottomRight,
               bl = radii.bottomLeft;
  path.moveTo(box.left() + tl, box.top());
  path.lineTo(box.right() - tr, box.top());
  // Each arc is given by the square around its corner circle. Qt measures angles counterclockwise
  // from three o'clock, so starting at 90 and sweeping -90 goes clockwise from the top to the
  // right edge. With radius 0 the square is empty, and the straight lines meet in a sharp corner.
  path.arcTo(QRectF(box.right() - 2 * tr, box.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(box.right(), box.bottom() - br);
  path.arcTo(QRectF(box.right() - 2 * br, box.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(box.left() + bl, box.bottom());
  path.arcTo(QRectF(box.left(), box.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(box.left(), box.top() + tl);
  path.arcTo(QRectF(box.left(), box.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();

  // Saved so that the pen, brush and antialiasing set below do not leak into the caller's later
  // drawing.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (fill) painter.fillPath(path, fill->toQColor());
  // The test matters because Qt draws a pen of width 0 as a one-pixel line, not as nothing.
  if (borderWidth > 0) {
    painter.setPen(QPen(borderColor.toQColor(), borderWidth));
    // Without this, drawPath() would also fill the shape with the painter's current brush and
    // cover the fill just painted.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  }
  painter.restore();
}

QfBoxDecoration focusRingDecoration(const QWidget* widget, QfCornerRadii radii) {
  // The absent fill leaves the control's own painting visible inside the ring.
  return QfBoxDecoration{std::nullopt, QfPalette::of(widget).accent(), 2.0, radii};
}

}  // namespace vellora::kit
