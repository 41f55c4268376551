// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt widget behind an edit control: a QLineEdit whose cursor blinks as the desktop
// wants it to, and whose blinks repaint from kept copies.
#pragma once

#include <QLineEdit>

QLineEdit* NewLineEdit(QWidget* parent);
