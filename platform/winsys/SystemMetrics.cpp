#include "platform/winsys/Gdi.h"
#include "platform/winsys/IconTable.h"
#include "platform/winsys/WinConst.h"

int GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXICON:
        case SM_CYICON:
            return kIconSize;
        default:
            return 0;
    }
}
