// SPDX-License-Identifier: GPL-3.0-or-later
// A group box drawn the classic way: an etched frame whose top edge runs through the middle
// of the caption. It only surrounds; clicks pass through to what lies inside.
#pragma once

#include <QString>
#include <QWidget>

class GroupBoxWidget : public QWidget {
public:
    GroupBoxWidget(const QString& title, QWidget* parent);

    QString Title() const { return title_; }
    void SetTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString title_;  // "&" marks a mnemonic
};
