// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/qt/CursorBlink.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// GTK's blink timeout is in seconds, and its maximum means "never rest".
constexpr int kNever = 0x7fffffff;

// Seconds are widened to 64 bits before the multiplication, since 3000000 s is already more
// milliseconds than an int holds. 10 gives 10000, and 0x7fffffff gives -1.
qint64 TimeoutMs(int seconds) {
    return seconds >= kNever ? -1 : qint64(seconds) * 1000;
}

// GTK's settings as Qt's GTK theme loaded them; false where that theme did not load GTK
// (it is never loaded for this alone).
bool FromLoadedGtk(CursorBlink& out) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process; that handle still
    // counts as a reference, which the dlclose below gives back.
    void* gtk = dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!gtk) return false;
    using SettingsFn = void* (*)();
    using GetFn = void (*)(void*, const char*, ...);
    auto settings = reinterpret_cast<SettingsFn>(dlsym(gtk, "gtk_settings_get_default"));
    auto get = reinterpret_cast<GetFn>(dlsym(gtk, "g_object_get"));
    void* s = settings && get ? settings() : nullptr;  // null where GTK found no display
    if (s) {
        // g_object_get writes through these pointers as a C int, so a bool here would be overrun.
        int blink = 1;  // gboolean
        int timeout = 10;
        get(s, "gtk-cursor-blink", &blink, "gtk-cursor-blink-timeout", &timeout, nullptr);
        out.blink = blink != 0;
        out.timeoutMs = TimeoutMs(timeout);
    }
    dlclose(gtk);
    // The pointer is only compared with null here, no longer used. On false, out is as the caller
    // passed it, so the files can start from the defaults.
    return s != nullptr;
}

}  // namespace

QStringList GtkSettingsFiles() {
    QStringList files = {QStringLiteral("/usr/share/gtk-3.0/settings.ini"),
                         QStringLiteral("/etc/gtk-3.0/settings.ini")};
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
    const QStringList system = dirs.split(u':', Qt::SkipEmptyParts);
    // XDG_CONFIG_DIRS names the most important directory first, while a later file overrides here,
    // so the list is walked backwards: "/a:/b" gives /b, then /a, and /a wins.
    for (auto it = system.rbegin(); it != system.rend(); ++it)
        files << *it + QStringLiteral("/gtk-3.0/settings.ini");
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.config");
    files << home + QStringLiteral("/gtk-3.0/settings.ini");
    return files;
}

CursorBlink ReadGtkSettingsIni(const QString& path, CursorBlink base) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return base;
    QTextStream in(&file);
    bool inSettings = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inSettings = line == QStringLiteral("[Settings]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Keys outside [Settings], comments and lines without "=" are passed over.
        if (!inSettings || line.startsWith(u'#') || eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("gtk-cursor-blink")) {
            if (value == QStringLiteral("true") || value == QStringLiteral("1")) base.blink = true;
            if (value == QStringLiteral("false") || value == QStringLiteral("0"))
                base.blink = false;
        } else if (key == QStringLiteral("gtk-cursor-blink-timeout")) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            // Text that is no number, zero or a negative number leaves the timeout from the files
            // before.
            if (ok && seconds >= 1) base.timeoutMs = TimeoutMs(seconds);  // GTK's least is 1
        }
    }
    return base;
}

CursorBlink DesktopCursorBlink() {
    CursorBlink blink;
    if (FromLoadedGtk(blink)) return blink;
    // Each result is the base of the next call, so a key set in one file lasts until a later file
    // sets it again.
    for (const QString& file : GtkSettingsFiles()) blink = ReadGtkSettingsIni(file, blink);
    return blink;
}
