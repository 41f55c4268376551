// SPDX-License-Identifier: GPL-3.0-or-later
// Turns Qt's accessibility on for as long as it lives, as a screen reader's arrival does,
// and records the events Qt would hand the AT-SPI bridge: their kind and their object.
// Offscreen there is no bridge, so the platform's accessibility is switched on directly.
#pragma once

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <utility>
#include <vector>

class AccessibilityEvents {
public:
    AccessibilityEvents() {
        instance_ = this;
        before_ = QAccessible::installUpdateHandler(&Record);
        Platform()->setActive(true);
    }
    ~AccessibilityEvents() {
        Platform()->setActive(false);
        QAccessible::installUpdateHandler(before_);
        instance_ = nullptr;
    }
    AccessibilityEvents(const AccessibilityEvents&) = delete;
    AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

    // The kinds of event about one object, in order.
    std::vector<QAccessible::Event> About(const QObject* object) const {
        std::vector<QAccessible::Event> kinds;
        for (const auto& [kind, o] : events_) {
            if (o == object) kinds.push_back(kind);
        }
        return kinds;
    }
    void Clear() { events_.clear(); }

private:
    static QPlatformAccessibility* Platform() {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    static void Record(QAccessibleEvent* e) {
        if (instance_) instance_->events_.emplace_back(e->type(), e->object());
    }

    static inline AccessibilityEvents* instance_ = nullptr;
    QAccessible::UpdateHandler before_ = nullptr;
    std::vector<std::pair<QAccessible::Event, const QObject*>> events_;
};
