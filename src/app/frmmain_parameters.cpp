// The calibration parameters: read ("读出") and write ("写入", "设置").

#include "frmmain.h"

void frmMain::cmdREADS_Click(int) {}

void frmMain::cmdSet_Click(int) {}
