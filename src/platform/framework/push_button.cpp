// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/push_button.h"

#include <QPalette>
#include <QStyleOptionButton>

namespace win {

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void PushButton::SetHeld(bool held) {
  if (held == held_) return;
  held_ = held;
  update();
}

void PushButton::initStyleOption(QStyleOptionButton* option) const {
  QPushButton::initStyleOption(option);
  if (!held_) return;
  // Pushed in, on a face a shade darker than the others', so that a held button stands out at
  // a glance also in a light colour scheme, enabled or not.
  option->state |= QStyle::State_Sunken | QStyle::State_On;
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    option->palette.setColor(group, QPalette::Button, option->palette.color(group, QPalette::Mid));
}

}  // namespace win
