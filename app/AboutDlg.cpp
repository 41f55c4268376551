// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDlg.h"

#include "res/Resource.h"

// Binds the dialog to its template ID; CDialog does the rest.
CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
