// SPDX-License-Identifier: GPL-3.0-or-later
// The automatic radio buttons of one group, from a WS_GROUP button to the next group: they
// click each other off, the checked one (the first while none is) is a tab stop, and the
// arrow keys move to the next or previous button of the group, wrapping, and select it.
#pragma once

#include <QButtonGroup>

class QAbstractButton;

class RadioGroup : public QButtonGroup {
public:
    explicit RadioGroup(QObject* parent);

    // In template order. A button whose template makes it a tab stop stays one.
    void Add(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void UpdateTabStop();
};
