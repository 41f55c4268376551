// Labels, grey frames and icons: controls that only show something.
#pragma once

#include "platform/winsys/ControlWnd.h"

class StaticControl : public ControlWnd {
public:
    bool Build(CWnd* pDialog, const DialogItem& item, const QRect& rect) override;

    // A caption as shown: "&&" is one ampersand and a lone "&" (the mnemonic mark) is dropped.
    static QString ShownText(const QString& caption, bool noPrefix);

protected:
    QString ReadText() const override { return caption_; }
    void WriteText(const QString& text) override;

private:
    QString caption_;
    bool noPrefix_ = false;
};
