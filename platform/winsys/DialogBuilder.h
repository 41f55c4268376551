// SPDX-License-Identifier: GPL-3.0-or-later
// Builds a template's controls into a dialog's widget: pixel geometry from dialog units,
// radio groups, z-order (the first control on top, group boxes at the bottom) and the
// tab order (template order), with the names assistive technologies give controls that
// have no caption of their own.
#pragma once

#include <memory>
#include <vector>

#include "platform/winsys/ControlWnd.h"
#include "platform/winsys/DialogTemplate.h"
#include "platform/winsys/DialogUnits.h"

class DialogBuilder {
public:
    // The controls in template order; empty (and nothing built) when one cannot be made.
    static std::vector<std::unique_ptr<ControlWnd>> Build(CWnd* pDialog, const DialogTemplate& tpl,
                                                          const DialogUnits& units);

private:
    static void NameUnlabelledControls(const DialogTemplate& tpl,
                                       const std::vector<std::unique_ptr<ControlWnd>>& controls);
};
