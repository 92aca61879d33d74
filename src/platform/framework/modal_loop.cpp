// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/modal_loop.h"

#include <QDialog>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace win {
namespace {

ModalLoopObserver* current_observer = nullptr;
// The modal loops running now, innermost last. QPointer: a window deleted inside its own loop
// must not be ended again.
std::vector<QPointer<QDialog>> running_loops;

}  // namespace

void InstallModalLoopObserver(ModalLoopObserver* observer) {
  current_observer = observer;
}

ModalLoopScope::ModalLoopScope(QDialog& window) : window_(&window) {
  running_loops.emplace_back(&window);
  if (current_observer) current_observer->ModalLoopStarting(window);
}

ModalLoopScope::~ModalLoopScope() {
  auto it = std::find_if(running_loops.rbegin(), running_loops.rend(),
                         [this](const QPointer<QDialog>& p) { return p.data() == window_; });
  if (it != running_loops.rend()) running_loops.erase(std::next(it).base());
}

void EndModalLoopsForQuit() {
  // Innermost first, as each loop hands the quit on to the one around it.
  const std::vector<QPointer<QDialog>> loops = running_loops;
  for (auto it = loops.rbegin(); it != loops.rend(); ++it)
    if (*it) (*it)->done(kQuitLoopResult);
}

}  // namespace win
