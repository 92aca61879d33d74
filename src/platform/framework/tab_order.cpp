// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/tab_order.h"

#include <QGroupBox>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <cstddef>

#include "platform/framework/dialog.h"
#include "platform/framework/dialog_window.h"

namespace win {
namespace {

bool OnTabRound(const QWidget* control) {
  return (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The innermost group box that holds the centre of `control`, or null.
const QGroupBox* GroupOf(const QWidget* control, const std::vector<const QGroupBox*>& groups) {
  const QGroupBox* inner = nullptr;
  for (const QGroupBox* group : groups) {
    if (!group->geometry().contains(control->geometry().center())) continue;
    const QSize size = group->geometry().size();
    if (!inner ||
        size.width() * size.height() < inner->geometry().width() * inner->geometry().height())
      inner = group;
  }
  return inner;
}

// `controls` in reading order: column by column from left to right, each top to bottom.
std::vector<QWidget*> InColumns(std::vector<QWidget*> controls) {
  std::stable_sort(controls.begin(), controls.end(), [](const QWidget* a, const QWidget* b) {
    return a->geometry().left() < b->geometry().left();
  });
  // Each column with its right edge so far; a control whose left edge lies before the right
  // edge of the column being filled overlaps it and joins it.
  std::vector<std::vector<QWidget*>> columns;
  int right = 0;
  for (QWidget* control : controls) {
    if (columns.empty() || control->geometry().left() >= right) columns.emplace_back();
    columns.back().push_back(control);
    right = std::max(right, control->geometry().left() + control->geometry().width());
  }
  std::vector<QWidget*> ordered;
  for (std::vector<QWidget*>& column : columns) {
    std::stable_sort(column.begin(), column.end(), [](const QWidget* a, const QWidget* b) {
      return a->geometry().top() < b->geometry().top();
    });
    ordered.insert(ordered.end(), column.begin(), column.end());
  }
  return ordered;
}

}  // namespace

void OrderTabsByLayout(CDialog& dialog) {
  QWidget* window = dialog.widget();
  if (!window) return;

  std::vector<const QGroupBox*> groups;
  for (const QGroupBox* group : window->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
    groups.push_back(group);
  std::stable_sort(groups.begin(), groups.end(), [](const QGroupBox* a, const QGroupBox* b) {
    const QRect ra = a->geometry();
    const QRect rb = b->geometry();
    return ra.left() != rb.left() ? ra.left() < rb.left() : ra.top() < rb.top();
  });

  // The controls of each group box, in the order of the group boxes; the last list holds those
  // outside every group box.
  std::vector<std::vector<QWidget*>> members(groups.size() + 1);
  for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (ControlIdOf(control) == IDC_STATIC || !OnTabRound(control)) continue;
    const QGroupBox* group = GroupOf(control, groups);
    const auto at =
        static_cast<std::size_t>(std::find(groups.begin(), groups.end(), group) - groups.begin());
    members[at].push_back(control);
  }

  std::vector<QWidget*> round;
  for (std::vector<QWidget*>& group : members)
    for (QWidget* control : InColumns(group)) round.push_back(control);
  if (round.empty()) return;

  // Qt keeps the round as a ring through the window and moves a control behind another only
  // where the ring, the window left out, is not right yet: the window's place in the ring,
  // which decides where Tab from the window itself goes, cannot be changed by such moves. So
  // the round is laid out between two stand-ins at the end of the ring (a new child comes
  // last), which then go.
  auto* begin = new QWidget(window);
  auto* end = new QWidget(window);
  begin->setFocusPolicy(Qt::TabFocus);
  end->setFocusPolicy(Qt::TabFocus);
  QWidget::setTabOrder(begin, round.front());
  for (std::size_t i = 1; i < round.size(); ++i) QWidget::setTabOrder(round[i - 1], round[i]);
  delete begin;
  delete end;
}

std::vector<int> TabRound(const CDialog& dialog) {
  std::vector<int> round;
  QWidget* window = dialog.widget();
  if (!window) return round;
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
    if (w->parentWidget() == window && ControlIdOf(w) != IDC_STATIC && OnTabRound(w))
      round.push_back(ControlIdOf(w));
  return round;
}

}  // namespace win
