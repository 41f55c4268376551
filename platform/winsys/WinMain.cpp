// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point lives in the framework, as the application object expects.
#include "platform/winsys/WinApp.h"

int main(int argc, char* argv[]) {
    return AfxWinMain(argc, argv);
}
