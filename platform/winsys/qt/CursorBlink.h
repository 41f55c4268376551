// SPDX-License-Identifier: GPL-3.0-or-later
// How the desktop wants a text cursor to blink, as GTK applications read it: whether it
// blinks at all, and for how long after the last input to the box before it rests shown.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

struct CursorBlink {
    bool blink = true;
    qint64 timeoutMs = 10000;  // [ms]; GTK's default of 10 s; -1: never rests
};

// GTK's own settings when Qt's GTK theme has loaded GTK into this process (on a GNOME
// desktop they carry what its settings daemon publishes from GSettings); otherwise GTK's
// settings.ini files, the system's first and the user's last, each overriding the one before.
CursorBlink DesktopCursorBlink();

// The settings.ini files GTK 3 reads, in the order it reads them.
QStringList GtkSettingsFiles();

// One settings.ini's [Settings] applied over `base`; a missing file or key leaves it be.
CursorBlink ReadGtkSettingsIni(const QString& path, CursorBlink base);
