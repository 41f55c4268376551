// SPDX-License-Identifier: GPL-3.0-or-later
// Labels, grey frames and icons: controls that only show something.
#pragma once

#include "platform/winsys/ControlWnd.h"

class StaticControl : public ControlWnd {
public:
    bool Build(CWnd* pDialog, const DialogItem& item, const QRect& rect) override;

    // A caption as shown: "&&" is one ampersand and a lone "&" (the mnemonic mark) is dropped.
    static QString ShownText(const QString& caption, bool noPrefix);

    // What a frame the program paints a level into shows, for assistive technologies
    // (AfxSetAccessibleLevel); nothing until the program says.
    struct Level {
        int value = 0, min = 0, max = 0;
        friend bool operator==(const Level&, const Level&) = default;
    };
    bool IsFrame() const { return frame_; }
    const Level* GetLevel() const { return hasLevel_ ? &level_ : nullptr; }
    // False when it was so already.
    bool SetLevel(const Level& level);

protected:
    QString ReadText() const override { return caption_; }
    void WriteText(const QString& text) override;

private:
    QString caption_;
    bool noPrefix_ = false;
    bool frame_ = false;  // SS_GRAYFRAME
    Level level_;
    bool hasLevel_ = false;
};
