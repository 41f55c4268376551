// SPDX-License-Identifier: GPL-3.0-or-later
// The widget under a window the layer makes itself (plain windows and dialogs): it hands
// Qt's paint, close, key and context-menu events to the window as messages.
#pragma once

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QWidget>

#include "platform/winsys/qt/WndEvents.h"

template <class Base>
class WndWidget : public Base {
public:
    using Base::Base;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (!WndEvents::Paint(this, e)) Base::paintEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();  // the window decides through WM_SYSCOMMAND / WM_CLOSE
        WndEvents::Close(this);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!WndEvents::Key(this, e)) Base::keyPressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (!WndEvents::ContextMenu(this, e)) Base::contextMenuEvent(e);
    }
};
