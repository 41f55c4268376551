// SPDX-License-Identifier: GPL-3.0-or-later
// Translations of Qt events into window messages for the layer's own widgets.
// Each returns false when the widget stands for no window, so Qt's default runs.
#pragma once

class QWidget;
class QPaintEvent;
class QKeyEvent;
class QContextMenuEvent;

class WndEvents {
public:
    static bool Paint(QWidget* w, QPaintEvent* e);
    static void Close(QWidget* w);
    static bool Key(QWidget* w, QKeyEvent* e);
    static bool ContextMenu(QWidget* w, QContextMenuEvent* e);
};
