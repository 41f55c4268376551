// SPDX-License-Identifier: GPL-3.0-or-later
// A group box drawn the classic way: an etched frame whose top edge runs through the middle
// of the caption. It only surrounds; clicks pass through to what lies inside, and its mask
// leaves out the inside, so that Qt does not draw the box again under every repaint there
// (the meters', five times a second).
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
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Where the box draws (its frame lines and caption); the rest is what lies inside.
    QRect Inside() const;
    void UpdateMask();

    QString title_;  // "&" marks a mnemonic
};
