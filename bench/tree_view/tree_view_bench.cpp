// The kit tree with one root expanded to 20,000 visible rows, in a 300 x 800 scroll view: a
// rebuild (flattening again) plus the first paint, and one scroll frame (a jump of a few rows
// plus the paint), next to a QTreeView over a QStandardItemModel of the same tree (expanding
// the root plus the paint, and the same scroll). Target: no slower than the QTreeView, under
// 16 ms a frame.
//   QT_QPA_PLATFORM=offscreen build/bin/tree_view_bench [frames]
#include "app/kit/mg/tree_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>
#include <vector>

using namespace vellora::kit;

namespace {

constexpr int kChildren = 20000;
constexpr int kRowHeight = 28;

struct Figures {
  double medianMs;
  double worstMs;
};

Figures summary(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

double elapsedMs(const QElapsedTimer& clock) {
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Rebuilds (or re-expands) and paints `frames` times, then scrolls and paints `frames` times.
template <typename Rebuild>
std::pair<Figures, Figures> measure(QAbstractScrollArea* view, Rebuild rebuild, int frames) {
  QImage target(view->size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> builds;
  std::vector<double> scrolls;
  for (int i = 0; i < frames; ++i) {
    QElapsedTimer clock;
    clock.start();
    rebuild();
    view->render(&target);
    builds.push_back(elapsedMs(clock));
  }
  QScrollBar* bar = view->verticalScrollBar();
  for (int i = 0; i < frames; ++i) {
    const int next = (bar->value() + 3 * kRowHeight + 7) % std::max(1, bar->maximum());
    QElapsedTimer clock;
    clock.start();
    bar->setValue(next);
    view->render(&target);
    scrolls.push_back(elapsedMs(clock));
  }
  return {summary(builds), summary(scrolls)};
}

void print(QTextStream& out, const char* name, const std::pair<Figures, Figures>& figures) {
  out << name << ": rebuild + first paint median " << figures.first.medianMs << " ms, worst "
      << figures.first.worstMs << " ms; scroll frame median " << figures.second.medianMs
      << " ms, worst " << figures.second.worstMs << " ms\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int frames = argc > 1 ? std::max(10, atoi(argv[1])) : 100;

  // The kit tree: node 0 is the root, 1..20,000 its children.
  std::vector<int> children(kChildren);
  for (int i = 0; i < kChildren; ++i) children[static_cast<std::size_t>(i)] = i + 1;
  MgTreeView<int>::Config config;
  config.roots = {0};
  config.childrenOf = [&children](int node) { return node == 0 ? children : std::vector<int>{}; };
  config.isExpanded = [](int node) { return node == 0; };
  config.rowBuilder = [](const MgTreeRow<int>& row, QWidget* recycled) -> QWidget* {
    auto* label = qobject_cast<QLabel*>(recycled);
    if (!label) label = new QLabel;
    label->setText(QStringLiteral("Folder %1").arg(row.node));
    return label;
  };
  config.rowHeight = kRowHeight;
  QScrollArea kitView;
  auto* tree = new MgTreeView<int>(config);
  kitView.setWidget(tree);
  kitView.setWidgetResizable(true);
  kitView.resize(300, 800);
  kitView.show();

  QStandardItemModel model;
  auto* root = new QStandardItem(QStringLiteral("Folder 0"));
  for (int i = 1; i <= kChildren; ++i)
    root->appendRow(new QStandardItem(QStringLiteral("Folder %1").arg(i)));
  model.appendRow(root);
  QTreeView qtView;
  qtView.setModel(&model);
  qtView.setUniformRowHeights(true);
  qtView.setHeaderHidden(true);
  qtView.resize(300, 800);
  qtView.show();
  QApplication::processEvents();

  const auto rebuildKit = [tree] { tree->rebuild(); };
  const auto reexpandQt = [&qtView, &model] {
    qtView.collapse(model.index(0, 0));
    qtView.expand(model.index(0, 0));
  };
  // An untimed pass of each first.
  measure(&kitView, rebuildKit, 5);
  measure(&qtView, reexpandQt, 5);
  const auto kit = measure(&kitView, rebuildKit, frames);
  const auto qt = measure(&qtView, reexpandQt, frames);

  QTextStream out(stdout);
  out << "tree: one root expanded to " << kChildren << " rows of " << kRowHeight << " in 300x800, "
      << frames << " frames each; row widgets alive: " << tree->rowWidgetCount() << "\n";
  print(out, "kit tree ", kit);
  print(out, "QTreeView", qt);
  out << "kit/QTreeView rebuild: " << kit.first.medianMs / qt.first.medianMs
      << ", scroll: " << kit.second.medianMs / qt.second.medianMs
      << " (target <= 1); kit frames under 16 ms: "
      << (kit.first.worstMs < 16 && kit.second.worstMs < 16 ? "yes" : "no") << '\n';
  return 0;
}
