/*
 * Checks the text field's border, error line and callbacks, and the labeled row's switch between
 * stacked and side-by-side layout. Border rules are tested first as a plain function of the
 * field's state, then again on pixels grabbed from a shown field. The layout checks compare widget
 * geometry after events have settled, since sizes and focus changes may take effect only then.
 */
#include "app/kit/mg/labeled_row.h"
#include "app/kit/mg/text_field.h"
#include "app/kit/qf/palette.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vellora::kit;

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Focus wins over an error, and an error wins over the resting look. Being disabled keeps the
// resting width of 1 and halves the opacity of its colour.
TEST(MgTextFieldTest, BorderFollowsFocusErrorAndEnabled) {
  const QfPalette& p = QfPalette::standardLight();
  const struct {
    const char* what;
    bool focused, enabled, error;
    MgFieldBorder border;
  } cases[] = {
      {"rest", false, true, false, {1, p.controlBorder()}},
      {"error", false, true, true, {1.5, p.text()}},
      {"focused", true, true, false, {2, p.accent()}},
      {"focused with an error", true, true, true, {2, p.accent()}},
      {"disabled", false, false, false, {1, p.controlBorder().withAlpha(0.5)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MgTextField::borderFor(p, c.focused, c.enabled, c.error), c.border) << c.what;
  }
}

TEST(MgTextFieldTest, GrabbedBorderAndErrorLine) {
  QWidget window;
  std::vector<QString> edits;
  std::vector<QString> submits;
  MgTextField::Config config;
  config.key = QStringLiteral("album-name-field");
  config.hint = QStringLiteral("Name");
  config.onChanged = [&](const QString& text) { edits.push_back(text); };
  config.onSubmitted = [&](const QString& text) { submits.push_back(text); };
  auto* field = new MgTextField(std::move(config));
  auto* other = new QLineEdit;
  auto* column = new QVBoxLayout(&window);
  column->addWidget(field);
  column->addWidget(other);
  column->addStretch(1);
  window.resize(300, 200);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Focus is moved away explicitly, because the window may give it to the first field on
  // activation and the resting border would then not be seen.
  other->setFocus();
  settle();
  const QfPalette& palette = QfPalette::of(field);
  EXPECT_EQ(field->objectName(), QStringLiteral("album-name-field"));
  EXPECT_GE(field->box()->height(), 32);
  // Taken before an error is set, so that the later comparison shows the error line adding height.
  const int restHeight = field->height();

  // Colour of the box's left edge at columns 0 and 1, half-way down.
  auto edge = [&](int x) {
    // The grabbed image is in device pixels, so the column is scaled by the pixel ratio. Half-way
    // down keeps the sample clear of the corners.
    const QImage image = field->box()->grab().toImage();
    return image.pixelColor(x * image.devicePixelRatio(), image.height() / 2);
  };
  EXPECT_EQ(edge(0), palette.controlBorder().toQColor());
  EXPECT_EQ(edge(1), palette.background().toQColor());

  field->setError(QStringLiteral("That name is taken"));
  settle();
  EXPECT_EQ(edge(0), palette.text().toQColor());
  EXPECT_NE(edge(1), palette.background().toQColor());  // the half pixel of 1.5
  EXPECT_TRUE(field->errorLabel()->isVisible());
  EXPECT_GT(field->height(), restHeight);
  EXPECT_EQ(field->errorLabel()->parentWidget()->y(), field->box()->height() + 4);

  // The error is still set here, so this also shows focus winning on screen: the 2 px accent
  // border fills columns 0 and 1.
  field->lineEdit()->setFocus();
  settle();
  EXPECT_EQ(edge(0), palette.accent().toQColor());
  EXPECT_EQ(edge(1), palette.accent().toQColor());

  field->setError(std::nullopt);
  other->setFocus();
  settle();
  EXPECT_EQ(edge(0), palette.controlBorder().toQColor());
  EXPECT_FALSE(field->errorLabel()->isVisible());

  // Keys go straight to the line edit although the other field has focus. Each character reports
  // the whole text so far, and Return submits it once.
  QTest::keyClicks(field->lineEdit(), QStringLiteral("ab"));
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(edits, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("ab")}));
  EXPECT_EQ(submits, (std::vector<QString>{QStringLiteral("ab")}));
}

// Below 440 px the control goes under the label and takes the full width, 439 of 439. From 440 on
// it gets at most half: 220 of 440 and 300 of 600.
TEST(MgLabeledRowTest, SideBySideFrom440WithTheControlAtMostHalf) {
  const struct {
    int width;
    bool sideBySide;
    int controlWidth;
  } cases[] = {{439, false, 439}, {440, true, 220}, {600, true, 300}};
  for (const auto& c : cases) {
    auto* control = new QLineEdit;  // expanding: takes all it may
    MgLabeledRow row(QStringLiteral("Name"), QStringLiteral("Shown on shared albums"), control);
    // The row's height depends on its width, so it has to be asked for at the width under test.
    row.resize(c.width, row.heightForWidth(c.width));
    row.show();
    settle();
    EXPECT_EQ(row.isSideBySide(), c.sideBySide) << c.width;
    EXPECT_EQ(control->width(), c.controlWidth) << c.width;
    EXPECT_GE(row.height(), 36);
    if (c.sideBySide) {
      // QRect::right() is the last column inside the control, so width - 1 means flush with the
      // row's edge.
      EXPECT_EQ(control->geometry().right(), c.width - 1) << c.width;
      EXPECT_EQ(control->y(), (row.height() - control->height()) / 2) << c.width;
    } else {
      EXPECT_EQ(control->x(), 0);
      // 8 px under the label block, 4 px of padding below.
      EXPECT_EQ(row.height(), control->geometry().bottom() + 1 + 4) << c.width;
    }
  }

  // A narrow control keeps its own width.
  auto* small = new QLabel(QStringLiteral("On"));
  MgLabeledRow row(QStringLiteral("Backup"), std::nullopt, small);
  row.resize(600, row.heightForWidth(600));
  row.show();
  settle();
  // Half of 600 is only an upper limit; a control that does not expand stays at its size hint.
  EXPECT_EQ(small->width(), small->sizeHint().width());
  EXPECT_EQ(row.height(), 36);
}

}  // namespace
