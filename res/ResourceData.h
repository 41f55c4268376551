// SPDX-License-Identifier: GPL-3.0-or-later
// The resource data itself, registered by RegisterResources.
#pragma once

#include "platform/winsys/DialogTemplate.h"
#include "platform/winsys/IconResource.h"

extern const DialogTemplate kAboutTemplate;     // 100
extern const DialogTemplate kRecorderTemplate;  // 102
extern const IconResource kMainIcon;            // 128
extern const char kAboutMenuText[];             // string 101
